// A table of named script values; the base of the expression evaluator and of the engine's variable store.
#pragma once

#include "script/CVariant.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

namespace tavmere
{

class CVariables
{
public:
    using Table = std::unordered_map<std::string, CVariant>;

    CVariables() = default;
    virtual ~CVariables() = default;

    // The value inside the table (valid until that entry is erased), or null.
    virtual CVariant *Find(const std::string &name);
    virtual int32_t GetInt(const std::string &name);
    virtual std::string GetString(const std::string &name);
    // Both create the entry (integer 0) when it is missing.
    virtual void SetInt(const std::string &name, int32_t value);
    virtual void SetString(const std::string &name, const std::string &text);
    // Empty name: everything. An existing name: that entry. Otherwise every entry below "name.".
    virtual void Erase(const std::string &name);

    // Copies the own table as name -> text.
    void GetAll(std::map<std::string, std::string> &out);

protected:
    Table m_table;
};

} // namespace tavmere
