// The engine's variable store: "g." global, "s." system, "t." temporary and unprefixed game variables, a
// stack of local frames for calls and macros, a dirty flag for the global data, and the saved forms.
#pragma once

#include "foundation/ISerializable.h"
#include "script/CCompute.h"

#include <algorithm>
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

    // The bytes the game's variables may hold together: every variable but the "g." and "s." ones of the own
    // table (unprefixed, "t." and local ones), each counted by its name and text and ENTRY_BYTES for it (the length
    // fields a save writes, an integer's digits). A game save, which holds at most these, then stays well within
    // the 64 MiB a save file may have, beside its layers and backlog.
    static constexpr size_t MAX_TOTAL_BYTES = size_t{48} << 20;
    // The bytes the "g." variables, and the "s." variables, may hold each (counted as above): their files hold
    // 16 MiB, the read marks of "saveg.dat" beside them. These have bounds of their own, outside the game's: a load,
    // which brings a save's variables beside the "g." and "s." ones kept, always finds them room.
    static constexpr size_t MAX_SCOPE_BYTES = size_t{12} << 20;
    // A file that holds more than a bound allows (written by an engine without the bounds, or by hand) is read
    // whole, and the bound it passed is raised for that store to what the file brought and this much more, so that
    // the engine's own stores and the game's next ones still succeed.
    static constexpr size_t LOAD_RESERVE_BYTES = size_t{1} << 20;
    static constexpr size_t ENTRY_BYTES = 32;
    // The items one list may have ("explode" makes none longer, "implode" joins none longer).
    static constexpr size_t MAX_LIST_ITEMS = 100000;

    CTavmereVariables();
    ~CTavmereVariables() override;

    // Whether texts of the given sizes may be stored under the given names (new names, or ones holding what they
    // will no longer): the one check of every store. Past the longest a value may take, or past what the
    // variables may hold together, false, with a line on the log that names the first refused name (told at the
    // running tag).
    bool MayStore(const std::string &name, size_t textBytes);
    bool MayStoreList(const std::vector<std::pair<std::string, size_t>> &entries);
    // Receives each line of a refused store, to tell it at the tag that made it (context as given). None set: the
    // line goes to the log as it is. One for every store: the engine replaces its store on a load.
    using RefusalListener = void (*)(void *context, const std::string &line);
    static void SetRefusalListener(RefusalListener listener, void *context);
    static void *GetRefusalContext();
    // The line of a refusal of a text of textBytes under name (more than the longest a value may take).
    void RefuseLongText(const std::string &name, size_t textBytes) const;
    // The bytes counted for all variables together, and for those of the own table beginning with "g." or "s.".
    size_t GetTotalBytes() const { return m_root->m_ownBytes + m_root->m_frameBytes; }
    size_t GetScopeBytes(char scope) const { return scope == 'g' ? m_globalBytes : m_systemBytes; }
    // The bytes counted for the game's variables (all but the "g." and "s." ones of the root store's table), and
    // the bounds in force: the game's, and that of the "g." or "s." variables (raised by a load past them).
    size_t GetGameBytes() const
    {
        const size_t all = m_root->m_ownBytes + m_root->m_frameBytes;
        return all - std::min(all, m_root->m_globalBytes + m_root->m_systemBytes);
    }
    size_t GetGameBound() const { return std::max(MAX_TOTAL_BYTES, m_root->m_raisedBounds[0]); }
    size_t GetScopeBound(char scope) const
    {
        return std::max(MAX_SCOPE_BYTES, m_root->m_raisedBounds[scope == 'g' ? 1 : 2]);
    }

    // Lookups ask the top local frame first, then the own table (deeper frames never answer).
    CVariant *Find(const std::string &name) override;
    int32_t GetInt(const std::string &name) override;
    std::string GetString(const std::string &name) override;
    // Writes go to the own table only; an unchanged value is not written, and a changed "g." name sets the
    // dirty flag.
    void SetInt(const std::string &name, int32_t value) override;
    // A text past the longest a value may take, or past what the variables may hold together, is refused with a
    // line (MayStore): the variable keeps its value. A new integer is refused in the same way past the total.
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
    // Moves the variables whose names begin with the prefix out of another store into this one, each as text, as a
    // file read would set them (over a name this store has): their own entries change hands, no value is copied.
    // Neither store counts it as a change (GetChanges).
    void TakeValuesWithPrefix(CTavmereVariables &from, const char *prefix);
    // Erases every variable of the own table but the "g." names (keepGlobal) and the "s." names (keepSystem), which
    // stay as their file would give them back (as text); the erased scoped names count as their change, as Erase's
    // do.
    void EraseAllBut(bool keepGlobal, bool keepSystem);

    // The last-write time (local time) of a loose file (its host path), formatted and stored under name in the
    // own table, which does not set the dirty flag (GetChanges still counts it). The format's tokens yyyy/yy, MM/M,
    // dd/d, hh/h, mm/m and ss/s are replaced in that order, the short form only where the long one does not occur; an
    // empty format is "yyyy/MM/dd hh:mm:ss", and no token is found inside a multibyte character of the store's
    // character set. True, and nothing stored, when the file cannot be opened.
    bool FormatFileUpdateTime(const std::string &name, const std::string &hostPath, const std::string &format);

private:
    // A changed "g." or "s." name counts for its file (GetChanges); a "g." name also sets the dirty flag when asked.
    void CountChange(const std::string &name, bool markDirty);
    // Erases as Erase does, keeping the byte counts.
    void EraseCounted(const std::string &name);

    // Popped frames kept emptied for the next calls, so that a call or macro does not build a whole store.
    static constexpr size_t MAX_SPARE_FRAMES = 16;

    // The bytes a variable counts for (MAX_TOTAL_BYTES).
    static size_t Cost(const std::string &name, size_t textBytes) { return name.size() + textBytes + ENTRY_BYTES; }
    // Whether the own table may grow by the bytes (names beginning with "g." or "s." by scopeBytes of them); a
    // line names the refused name otherwise.
    bool MayGrow(const std::string &name, size_t bytes, size_t globalBytes, size_t systemBytes);
    // Counts a variable of the own table as holding newCost bytes instead of oldCost.
    void Account(const std::string &name, size_t oldCost, size_t newCost);
    // Counts every table again (after a load or a clear).
    void Recount();
    // After values taken from a file: each bound the store now passes is raised to what it holds and
    // LOAD_RESERVE_BYTES more.
    void KeepRoomAfterLoad();
    // The text stored under name in the own table, after the check; whether it was.
    bool Store(const std::string &name, const std::string &text, bool markDirty);

    // The store whose budget this table counts against: itself, or the store a local frame belongs to.
    CTavmereVariables *m_root = this;
    // The bytes of the own table, of its "g." and "s." names, and (the root store) of all its frames together.
    size_t m_ownBytes = 0;
    size_t m_globalBytes = 0;
    size_t m_systemBytes = 0;
    size_t m_frameBytes = 0;
    // The bounds of the game's, the "g." and the "s." variables as a load raised them (0: not raised).
    size_t m_raisedBounds[3] = {0, 0, 0};

    std::deque<std::unique_ptr<CTavmereVariables>> m_frames;
    std::vector<std::unique_ptr<CTavmereVariables>> m_spareFrames;
    bool m_dirty = false;
    // Load only checks: the values are not kept.
    bool m_checkOnly = false;
    uint64_t m_changes[2] = {0, 0};
    uint64_t m_storeId;
};

} // namespace tavmere
