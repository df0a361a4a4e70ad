// The process-wide settings board: engine settings from "system.ini" ("ini." keys) and what start-up
// records about the process ("ApplicationArguments", "ApplicationPath", "GameDataPath", "SaveDataPath").
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <variant>

namespace tavmere
{

// Each key holds a bool, an int, a string or a string map; storing replaces whatever the key held.
// Reading a key with the accessor of another kind answers as if the key were absent.
class CDynamicVariables
{
public:
    using StringMap = std::map<std::string, std::string>;

    static CDynamicVariables *GetInstance();
    static void ReleaseInstance();

    CDynamicVariables();
    virtual ~CDynamicVariables() = default;

    void SetBool(const std::string &key, bool value);
    void SetInt(const std::string &key, int value);
    void SetString(const std::string &key, const std::string &value);
    void SetMap(const std::string &key, const StringMap &value);

    // false, 0, "" or an empty map when absent.
    bool GetBool(const std::string &key) const;
    int GetInt(const std::string &key) const;
    std::string GetString(const std::string &key) const;
    StringMap GetMap(const std::string &key) const;

    // true when the key is absent (out untouched), false when found (out set).
    bool TryGetBool(const std::string &key, bool &out) const;
    bool TryGetString(const std::string &key, std::string &out) const;

private:
    using Value = std::variant<bool, int, std::string, StringMap>;

    template <typename T> const T *Find(const std::string &key) const;

    std::unordered_map<std::string, Value> m_values;
};

} // namespace tavmere
