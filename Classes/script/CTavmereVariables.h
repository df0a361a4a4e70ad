// The engine's variable store: "g." global, "s." system, "t." temporary and unprefixed game variables, a
// stack of local frames for calls and macros, a dirty flag for the global data, and the saved forms.
#pragma once

#include "foundation/ISerializable.h"
#include "script/CCompute.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavmere
{

class CTavmereVariables : public CCompute, public ISerializable
{
public:
    enum FIELD : uint32_t
    {
        FIELD_QUOTES = 1,
        FIELD_VARIABLES = 2,
        FIELD_FRAMES = 3,
    };

    CTavmereVariables();
    ~CTavmereVariables() override;

    // Lookups ask the top local frame first, then the own table (deeper frames never answer).
    CVariant *Find(const std::string &name) override;
    int32_t GetInt(const std::string &name) override;
    std::string GetString(const std::string &name) override;
    // Writes go to the own table only; an unchanged value is not written, and a changed "g." name sets the
    // dirty flag.
    void SetInt(const std::string &name, int32_t value) override;
    void SetString(const std::string &name, const std::string &text) override;
    // Erasing "g." or "s." names counts as their change (GetChanges), not as a change for the dirty flag.
    void Erase(const std::string &name) override;

    // A new empty frame on top (same character set, no quote characters); the store keeps it.
    CTavmereVariables *PushLocalFrame();
    void PopLocalFrame();
    CTavmereVariables *GetLocalFrame() const;
    size_t GetLocalFrameCount() const { return m_frames.size(); }

    bool IsDirty() const { return m_dirty; }
    void SetDirty(bool dirty) { m_dirty = dirty; }

    enum SCOPE
    {
        GLOBAL,
        SYSTEM,
    };
    // Counts every change of the "g." (GLOBAL) or "s." (SYSTEM) names of the own table: a value set to another
    // one, a name made or erased; values taken from a file (LoadValues, SetValues) do not count. The writer of
    // the global and system files keeps the count with the store's id to know whether a file is still current.
    uint64_t GetChanges(SCOPE scope) const { return m_changes[scope]; }
    // Unique among all stores of the process, so that a store made at a freed one's address is not taken for it.
    uint64_t GetStoreId() const { return m_storeId; }
    // The variables of the own table whose names begin with the prefix.
    size_t CountWithPrefix(const std::string &prefix) const;

    // Game save: quote characters, the unprefixed variables and the local frames.
    void Save(CSerializer &archive) const override;
    void Load(CSerializer &archive) override;
    // Reads a store saved under the field id only to find damage (CSerializer::IsDamaged): its values are passed
    // over, not kept.
    static void CheckSaved(CSerializer &archive, uint32_t fieldId);
    // Every variable whose name begins with the prefix, as a name -> text container under the field id.
    void SaveWithPrefix(CSerializer &archive, const std::string &prefix, uint32_t fieldId) const;
    // Sets each stored name as text (created when missing); other variables stay; dirty is not touched.
    void LoadValues(CSerializer &archive, uint32_t fieldId);
    // The same for values read already (taken over), as a file lists them: of a name listed twice the first
    // value counts.
    using ValueList = std::vector<std::pair<std::string, std::string>>;
    void SetValues(ValueList &&values);

    // The last-write time (local time) of a loose file (its host path), formatted and stored under name in the
    // own table, which does not set the dirty flag (GetChanges still counts it). The format's tokens yyyy/yy, MM/M,
    // dd/d, hh/h, mm/m and ss/s are replaced in that order, the short form only where the long one does not occur; an
    // empty format is "yyyy/MM/dd hh:mm:ss", and no token is found inside a multibyte character of the store's
    // character set. True, and nothing stored, when the file cannot be opened.
    bool FormatFileUpdateTime(const std::string &name, const std::string &hostPath, const std::string &format);

private:
    void CountChange(const std::string &name);

    // Popped frames kept emptied for the next calls, so that a call or macro does not build a whole store.
    static constexpr size_t MAX_SPARE_FRAMES = 16;

    std::deque<std::unique_ptr<CTavmereVariables>> m_frames;
    std::vector<std::unique_ptr<CTavmereVariables>> m_spareFrames;
    bool m_dirty = false;
    // Load only checks: the values are not kept.
    bool m_checkOnly = false;
    uint64_t m_changes[2] = {0, 0};
    uint64_t m_storeId;
};

} // namespace tavmere
