// The variable store: scoped lookups, change tracking for global variables and the saved forms.
#include "script/CTavmereVariables.h"

#include "foundation/CSerializer.h"
#include "foundation/Log.h"
#include "foundation/StringUtil.h"
#include "platform/FileTime.h"
#include "platform/HostPath.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavmere
{

namespace
{

// A file gives every value back as text: a value kept in place of a file's read is made text too.
void GiveBackAsText(CVariant &value)
{
    if (!value.IsString())
        value.SetString(value.ToText());
}

bool StartsWith(const std::string &name, const char *prefix, size_t length)
{
    return name.size() >= length && std::char_traits<char>::compare(name.data(), prefix, length) == 0;
}

bool IsGlobalName(const std::string &name)
{
    return StartsWith(name, "g.", 2);
}

CTavmereVariables::RefusalListener g_refusalListener = nullptr;
void *g_refusalContext = nullptr;

// Tells a refused store: to the listener, or to the log.
void TellRefusal(const std::string &line)
{
    if (g_refusalListener != nullptr)
        g_refusalListener(g_refusalContext, line);
    else
        Log(LOG_ERROR, "%s", line.c_str());
}

// A line made printf-style.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...)
{
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    return line;
}

bool IsSystemName(const std::string &name)
{
    return StartsWith(name, "s.", 2);
}

uint64_t NextStoreId()
{
    // One thread makes stores.
    static uint64_t last = 0;
    return ++last;
}

// A name to quote in a line: whole when short, else its first characters and its length.
std::string NameForLine(const std::string &name, int charset)
{
    constexpr int SHOWN_CHARACTERS = 64;
    const std::string shown = SubstringByChars(name, 0, SHOWN_CHARACTERS, charset);
    return shown.size() == name.size() ? name : shown + "... (" + std::to_string(name.size()) + " bytes)";
}

// Saved with the global or system data, or never: everything else belongs to a game save.
bool IsScopedName(const std::string &name)
{
    return StartsWith(name, "g.", 2) || StartsWith(name, "s.", 2) || StartsWith(name, "t.", 2);
}

} // namespace

CTavmereVariables::CTavmereVariables() : m_storeId(NextStoreId()) {}

CTavmereVariables::~CTavmereVariables() = default;

CVariant *CTavmereVariables::Find(const std::string &name)
{
    if (!m_frames.empty())
    {
        if (CVariant *local = m_frames.back()->Find(name))
            return local;
    }
    return CVariables::Find(name);
}

int32_t CTavmereVariables::GetInt(const std::string &name)
{
    CVariant *value = Find(name);
    return value ? value->GetInt() : 0;
}

std::string CTavmereVariables::GetString(const std::string &name)
{
    CVariant *value = Find(name);
    return value ? value->GetString() : std::string();
}

void CTavmereVariables::SetInt(const std::string &name, int32_t value)
{
    const auto found = m_table.find(name);
    if (found != m_table.end())
    {
        if (found->second.EqualsInt(value))
            return;
        const size_t oldCost = Cost(name, found->second.GetTextSize());
        CountChange(name, true);
        found->second.SetInt(value);
        Account(name, oldCost, Cost(name, 0));
        return;
    }
    const size_t cost = Cost(name, 0);
    if (!MayGrow(name, cost, IsGlobalName(name) ? cost : 0, IsSystemName(name) ? cost : 0))
        return;
    CountChange(name, true);
    m_table[name].SetInt(value);
    Account(name, 0, cost);
}

void CTavmereVariables::SetString(const std::string &name, const std::string &text)
{
    Store(name, text, true);
}

bool CTavmereVariables::Store(const std::string &name, const std::string &text, bool markDirty)
{
    if (text.size() > CVariant::MAX_TEXT_BYTES)
    {
        RefuseLongText(name, text.size());
        return false;
    }
    const bool global = IsGlobalName(name);
    const bool system = IsSystemName(name);
    const size_t newCost = Cost(name, text.size());
    const auto found = m_table.find(name);
    if (found != m_table.end())
    {
        if (found->second.GetString() == text)
            return true;
        const size_t oldCost = Cost(name, found->second.GetTextSize());
        const size_t growth = newCost > oldCost ? newCost - oldCost : 0;
        if (growth > 0 && !MayGrow(name, growth, global ? growth : 0, system ? growth : 0))
            return false;
        CountChange(name, markDirty);
        found->second.SetString(text);
        Account(name, oldCost, newCost);
        return true;
    }
    if (!MayGrow(name, newCost, global ? newCost : 0, system ? newCost : 0))
        return false;
    CountChange(name, markDirty);
    m_table[name].SetString(text);
    Account(name, 0, newCost);
    return true;
}

void CTavmereVariables::Erase(const std::string &name)
{
    const size_t before = m_table.size();
    EraseCounted(name);
    if (m_table.size() != before)
    {
        // The name itself went, or every name below "name.": only "g" and "s" lead to the scoped names. Whether
        // any of those was among the erased ones is not worth finding out: the count only has to change.
        if (name.empty() || IsGlobalName(name) || name == "g")
            ++m_changes[GLOBAL];
        if (name.empty() || IsSystemName(name) || name == "s")
            ++m_changes[SYSTEM];
    }
}

void CTavmereVariables::EraseCounted(const std::string &name)
{
    if (name.empty())
    {
        if (m_root != this)
            m_root->m_frameBytes -= std::min(m_root->m_frameBytes, m_ownBytes);
        m_table.clear();
        m_ownBytes = 0;
        m_globalBytes = 0;
        m_systemBytes = 0;
        std::fill(std::begin(m_raisedBounds), std::end(m_raisedBounds), 0);
        return;
    }
    const auto found = m_table.find(name);
    if (found != m_table.end())
    {
        Account(name, Cost(name, found->second.GetTextSize()), 0);
        m_table.erase(found);
        return;
    }
    const std::string prefix = name + ".";
    for (auto it = m_table.begin(); it != m_table.end();)
    {
        if (it->first.compare(0, prefix.size(), prefix) == 0)
        {
            Account(it->first, Cost(it->first, it->second.GetTextSize()), 0);
            it = m_table.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

bool CTavmereVariables::MayStore(const std::string &name, size_t textBytes)
{
    return MayStoreList({{name, textBytes}});
}

bool CTavmereVariables::MayStoreList(const std::vector<std::pair<std::string, size_t>> &entries)
{
    // What the entries add together, each counted against what its name holds now (a name listed twice is
    // counted twice: the bound is then met sooner, never passed).
    size_t growth = 0;
    size_t globalGrowth = 0;
    size_t systemGrowth = 0;
    for (const auto &entry : entries)
    {
        if (entry.second > CVariant::MAX_TEXT_BYTES)
        {
            RefuseLongText(entry.first, entry.second);
            return false;
        }
        const auto found = m_table.find(entry.first);
        const size_t oldCost = found == m_table.end() ? 0 : Cost(entry.first, found->second.GetTextSize());
        const size_t newCost = Cost(entry.first, entry.second);
        if (newCost <= oldCost)
            continue;
        growth += newCost - oldCost;
        if (IsGlobalName(entry.first))
            globalGrowth += newCost - oldCost;
        else if (IsSystemName(entry.first))
            systemGrowth += newCost - oldCost;
    }
    return entries.empty() || growth == 0 || MayGrow(entries.front().first, growth, globalGrowth, systemGrowth);
}

void CTavmereVariables::SetRefusalListener(RefusalListener listener, void *context)
{
    g_refusalListener = listener;
    g_refusalContext = context;
}

void *CTavmereVariables::GetRefusalContext()
{
    return g_refusalContext;
}

void CTavmereVariables::RefuseLongText(const std::string &name, size_t textBytes) const
{
    TellRefusal(Format(
        "refused: a text of %zu bytes for \"%s\", more than the %zu (8 MiB) a value may take; the variable keeps "
        "its value",
        textBytes, NameForLine(name, GetCharset()).c_str(), CVariant::MAX_TEXT_BYTES));
}

bool CTavmereVariables::MayGrow(const std::string &name, size_t bytes, size_t globalBytes, size_t systemBytes)
{
    // Only the root store's own "g." and "s." names are written to "saveg.dat" and "system.dat": those of a local
    // frame belong to the game's variables.
    const bool root = m_root == this;
    const size_t gameGrowth = root ? bytes - std::min(bytes, globalBytes + systemBytes) : bytes;
    const size_t game = GetGameBytes();
    const size_t gameBound = GetGameBound();
    if (gameGrowth > 0 && game + gameGrowth > gameBound)
    {
        TellRefusal(Format("refused: storing \"%s\" would bring the variables of the game (all but \"g.\" and "
                           "\"s.\") to %zu bytes, more than the %zu (%s) they may hold together; the variable keeps "
                           "its value",
                           NameForLine(name, GetCharset()).c_str(), game + gameGrowth, gameBound,
                           gameBound == MAX_TOTAL_BYTES ? "48 MiB" : "what the loaded save held, and 1 MiB"));
        return false;
    }
    if (!root)
        return true;
    const char scope = globalBytes > 0 ? 'g' : 's';
    const size_t held = globalBytes > 0 ? m_globalBytes : m_systemBytes;
    const size_t added = globalBytes > 0 ? globalBytes : systemBytes;
    const size_t bound = GetScopeBound(scope);
    if (added > 0 && held + added > bound)
    {
        TellRefusal(Format("refused: storing \"%s\" would bring the \"%c.\" variables to %zu bytes, more than the %zu "
                           "(%s) they may hold together; the variable keeps its value",
                           NameForLine(name, GetCharset()).c_str(), scope, held + added, bound,
                           bound == MAX_SCOPE_BYTES ? "12 MiB" : "what the loaded file held, and 1 MiB"));
        return false;
    }
    return true;
}

void CTavmereVariables::KeepRoomAfterLoad()
{
    const size_t held[3] = {GetGameBytes(), m_globalBytes, m_systemBytes};
    const size_t bounds[3] = {MAX_TOTAL_BYTES, MAX_SCOPE_BYTES, MAX_SCOPE_BYTES};
    for (int i = 0; i < 3; ++i)
    {
        if (held[i] > bounds[i])
            m_raisedBounds[i] = std::max(m_raisedBounds[i], held[i] + LOAD_RESERVE_BYTES);
    }
}

void CTavmereVariables::Account(const std::string &name, size_t oldCost, size_t newCost)
{
    // Never below 0: a value written past the store (through the plain table) was never counted.
    const auto adjust = [oldCost, newCost](size_t &count) {
        count = (count > oldCost ? count - oldCost : 0) + newCost;
    };
    adjust(m_ownBytes);
    if (m_root != this)
        adjust(m_root->m_frameBytes);
    if (IsGlobalName(name))
        adjust(m_globalBytes);
    else if (IsSystemName(name))
        adjust(m_systemBytes);
}

void CTavmereVariables::Recount()
{
    m_ownBytes = 0;
    m_globalBytes = 0;
    m_systemBytes = 0;
    for (const auto &entry : m_table)
    {
        const size_t cost = Cost(entry.first, entry.second.GetTextSize());
        m_ownBytes += cost;
        if (IsGlobalName(entry.first))
            m_globalBytes += cost;
        else if (IsSystemName(entry.first))
            m_systemBytes += cost;
    }
    m_frameBytes = 0;
    for (auto &frame : m_frames)
    {
        frame->m_root = this;
        frame->Recount();
        m_frameBytes += frame->m_ownBytes + frame->m_frameBytes;
    }
}

void CTavmereVariables::CountChange(const std::string &name, bool markDirty)
{
    if (IsGlobalName(name))
    {
        m_dirty = m_dirty || markDirty;
        ++m_changes[GLOBAL];
    }
    else if (IsSystemName(name))
    {
        ++m_changes[SYSTEM];
    }
}

size_t CTavmereVariables::CountWithPrefix(const std::string &prefix) const
{
    size_t count = 0;
    for (const auto &entry : m_table)
    {
        if (StartsWith(entry.first, prefix.c_str(), prefix.size()))
            ++count;
    }
    return count;
}

CTavmereVariables *CTavmereVariables::PushLocalFrame()
{
    std::unique_ptr<CTavmereVariables> frame;
    if (m_spareFrames.empty())
    {
        frame = std::make_unique<CTavmereVariables>();
    }
    else
    {
        frame = std::move(m_spareFrames.back());
        m_spareFrames.pop_back();
    }
    frame->SetCharset(GetCharset());
    frame->m_root = this;
    m_frames.push_back(std::move(frame));
    return m_frames.back().get();
}

void CTavmereVariables::PopLocalFrame()
{
    if (m_frames.empty())
        return;
    std::unique_ptr<CTavmereVariables> frame = std::move(m_frames.back());
    m_frames.pop_back();
    if (frame)
        m_frameBytes -= std::min(m_frameBytes, frame->m_ownBytes + frame->m_frameBytes);
    if (frame && m_spareFrames.size() < MAX_SPARE_FRAMES)
    {
        // Emptied as a new frame is: no variables, no quote characters, no frames of its own, nothing counted.
        frame->m_table.clear();
        frame->m_ownBytes = 0;
        frame->m_globalBytes = 0;
        frame->m_systemBytes = 0;
        frame->m_frameBytes = 0;
        if (!frame->GetQuoteCharacters().empty())
            frame->SetQuoteCharacters({});
        frame->m_frames.clear();
        frame->m_dirty = false;
        m_spareFrames.push_back(std::move(frame));
    }
}

CTavmereVariables *CTavmereVariables::GetLocalFrame() const
{
    return m_frames.empty() ? nullptr : m_frames.back().get();
}

void CTavmereVariables::Save(CSerializer &archive) const
{
    archive.WriteContainer(GetQuoteCharacters(), FIELD_QUOTES);
    // Written from the table as it stands: a copy of a hundred thousand values would cost more than writing them.
    // The field is the archive's container of (name, text) pairs.
    uint32_t count = 0;
    for (const auto &entry : m_table)
    {
        if (!IsScopedName(entry.first))
            ++count;
    }
    archive.BeginWriteField(FIELD_VARIABLES, false);
    archive.Write(count, 0);
    for (const auto &entry : m_table)
    {
        if (!IsScopedName(entry.first))
        {
            archive.Write(entry.first, 0);
            archive.Write(entry.second.ToText(), 0);
        }
    }
    archive.WriteContainer(m_frames, FIELD_FRAMES);
}

void CTavmereVariables::Load(CSerializer &archive)
{
    std::set<unsigned char> quotes = GetQuoteCharacters();
    archive.ReadContainer(quotes, FIELD_QUOTES);
    SetQuoteCharacters(quotes);

    // Read straight into the table; of a name listed twice the first value counts.
    m_table.clear();
    uint32_t count = 0;
    if (archive.BeginReadElements(FIELD_VARIABLES, 8, count))
    {
        if (!m_checkOnly)
            m_table.reserve(count);
        for (uint32_t i = 0; i < count && !archive.IsDamaged(); ++i)
        {
            if (m_checkOnly)
            {
                archive.SkipString();
                archive.SkipString();
                continue;
            }
            std::string name;
            std::string text;
            archive.Read(name, 0);
            archive.Read(text, 0);
            const auto made = m_table.try_emplace(std::move(name));
            if (made.second)
                made.first->second.SetString(std::move(text));
        }
    }

    archive.ReadContainer(m_frames, FIELD_FRAMES);
    // A damaged save may hold empty frame pointers; a frame is always an object.
    for (auto &frame : m_frames)
    {
        if (!frame)
            frame = std::make_unique<CTavmereVariables>();
    }
    Recount();
    // The table holds the file's variables alone now: the bounds are those they need.
    std::fill(std::begin(m_raisedBounds), std::end(m_raisedBounds), 0);
    KeepRoomAfterLoad();
}

void CTavmereVariables::CheckSaved(CSerializer &archive, uint32_t fieldId)
{
    CTavmereVariables scratch;
    scratch.m_checkOnly = true;
    archive.ReadObject(scratch, fieldId);
}

void CTavmereVariables::SaveWithPrefix(CSerializer &archive, const std::string &prefix, uint32_t fieldId) const
{
    // In the order of the names: the same values make the same bytes (a file that holds them already is not
    // written again). Sorted once in a flat list, which costs far less than a tree built name by name.
    std::vector<std::pair<std::string, std::string>> values;
    for (const auto &entry : m_table)
    {
        if (StartsWith(entry.first, prefix.c_str(), prefix.size()))
            values.emplace_back(entry.first, entry.second.ToText());
    }
    std::sort(values.begin(), values.end(),
              [](const auto &left, const auto &right) { return left.first < right.first; });
    archive.WriteContainer(values, fieldId);
}

void CTavmereVariables::LoadValues(CSerializer &archive, uint32_t fieldId)
{
    ValueList values;
    archive.ReadContainer(values, fieldId);
    SetValues(std::move(values));
}

void CTavmereVariables::SetValues(ValueList &&values)
{
    // Values read from the files: counted, never refused (a file past a bound raises it).
    m_table.reserve(m_table.size() + values.size());
    // Backwards, so that the first of a name listed twice is set last.
    for (auto entry = values.rbegin(); entry != values.rend(); ++entry)
    {
        const auto made = m_table.try_emplace(std::move(entry->first));
        const auto slot = made.first;
        // A name new to the table held nothing that was counted.
        const size_t oldCost = made.second ? 0 : Cost(slot->first, slot->second.GetTextSize());
        slot->second.SetString(std::move(entry->second));
        Account(slot->first, oldCost, Cost(slot->first, slot->second.GetTextSize()));
    }
    KeepRoomAfterLoad();
}

void CTavmereVariables::TakeValuesWithPrefix(CTavmereVariables &from, const char *prefix)
{
    const size_t length = std::strlen(prefix);
    const auto hasPrefix = [prefix, length](const std::string &name) { return StartsWith(name, prefix, length); };
    const bool whole = std::all_of(from.m_table.begin(), from.m_table.end(),
                                   [&](const auto &entry) { return hasPrefix(entry.first); });
    if (whole && from.m_table.size() > m_table.size())
    {
        // The other store holds those names alone, and more of them than this one holds names: the tables change
        // hands, and this store's own few names go into the one taken. A load with many global or system values
        // costs a look at each, not a move.
        Table own;
        own.swap(m_table);
        m_table.swap(from.m_table);
        from.m_ownBytes = 0;
        from.m_globalBytes = 0;
        from.m_systemBytes = 0;
        for (auto &entry : m_table)
        {
            GiveBackAsText(entry.second);
            Account(entry.first, 0, Cost(entry.first, entry.second.GetTextSize()));
        }
        while (!own.empty())
        {
            auto node = own.extract(own.begin());
            auto placed = m_table.insert(std::move(node));
            if (!placed.inserted)
            {
                // The taken value stands, as a file's read over the name would.
                Account(placed.node.key(), Cost(placed.node.key(), placed.node.mapped().GetTextSize()), 0);
            }
        }
        KeepRoomAfterLoad();
        return;
    }
    for (auto entry = from.m_table.begin(); entry != from.m_table.end();)
    {
        if (!hasPrefix(entry->first))
        {
            ++entry;
            continue;
        }
        const size_t fromCost = Cost(entry->first, entry->second.GetTextSize());
        auto node = from.m_table.extract(entry++);
        from.Account(node.key(), fromCost, 0);
        CVariant &value = node.mapped();
        GiveBackAsText(value);
        const size_t cost = Cost(node.key(), value.GetTextSize());
        auto placed = m_table.insert(std::move(node));
        if (placed.inserted)
        {
            Account(placed.position->first, 0, cost);
            continue;
        }
        const size_t oldCost = Cost(placed.position->first, placed.position->second.GetTextSize());
        placed.position->second = std::move(placed.node.mapped());
        Account(placed.position->first, oldCost, cost);
    }
    KeepRoomAfterLoad();
}

void CTavmereVariables::EraseAllBut(bool keepGlobal, bool keepSystem)
{
    if (!keepGlobal && !keepSystem)
    {
        Erase("");
        return;
    }
    bool globalErased = false;
    bool systemErased = false;
    for (auto entry = m_table.begin(); entry != m_table.end();)
    {
        const bool global = IsGlobalName(entry->first);
        const bool system = !global && IsSystemName(entry->first);
        if ((global && keepGlobal) || (system && keepSystem))
        {
            // Kept as its file gives it back.
            if (!entry->second.IsString())
            {
                const size_t oldCost = Cost(entry->first, 0);
                GiveBackAsText(entry->second);
                Account(entry->first, oldCost, Cost(entry->first, entry->second.GetTextSize()));
            }
            ++entry;
            continue;
        }
        globalErased |= global;
        systemErased |= system;
        Account(entry->first, Cost(entry->first, entry->second.GetTextSize()), 0);
        entry = m_table.erase(entry);
    }
    if (globalErased)
        ++m_changes[GLOBAL];
    if (systemErased)
        ++m_changes[SYSTEM];
    // The bounds the erased variables needed go with them.
    m_raisedBounds[0] = 0;
    if (!keepGlobal)
        m_raisedBounds[1] = 0;
    if (!keepSystem)
        m_raisedBounds[2] = 0;
}

bool CTavmereVariables::FormatFileUpdateTime(const std::string &name, const std::string &hostPath,
                                             const std::string &format)
{
    // Only a loose file counts; archives are not searched.
    int64_t seconds = 0;
    bool found = false;
    if (std::FILE *handle = OpenRegularHostFile(hostPath, false))
    {
        std::fclose(handle);
        found = platform::GetFileWriteTime(hostPath, seconds);
    }
    if (!found)
        return true;
    const platform::BrokenDownTime local = platform::ToLocalTime(seconds);

    struct Token
    {
        const char *longForm;
        const char *shortForm;
        int value;
        int shortValue;
    };
    const int year = local.yearFrom1900 + 1900;
    const int month = local.monthFromZero + 1;
    // The year's short form is its last two digits; every other short form is the number without padding.
    const Token tokens[] = {
        {"yyyy", "yy", year, year % 100},
        {"MM", "M", month, month},
        {"dd", "d", local.dayOfMonth, local.dayOfMonth},
        {"hh", "h", local.hour, local.hour},
        {"mm", "m", local.minute, local.minute},
        {"ss", "s", local.second, local.second},
    };
    std::string text = format.empty() ? std::string("yyyy/MM/dd hh:mm:ss") : format;
    char digits[16];
    for (const Token &token : tokens)
    {
        if (text.find(token.longForm) != std::string::npos)
        {
            std::snprintf(digits, sizeof(digits), token.longForm[0] == 'y' ? "%d" : "%02d", token.value);
            text = ReplaceAll(text, token.longForm, digits, GetCharset());
        }
        else
        {
            std::snprintf(digits, sizeof(digits), token.longForm[0] == 'y' ? "%02d" : "%d", token.shortValue);
            text = ReplaceAll(text, token.shortForm, digits, GetCharset());
        }
    }
    // Not a change for the dirty flag, but the files must still take the new value.
    Store(name, text, false);
    return false;
}

} // namespace tavmere
