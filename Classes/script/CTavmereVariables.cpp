// The variable store: scoped lookups, change tracking for global variables and the saved forms.
#include "script/CTavmereVariables.h"

#include "foundation/CSerializer.h"
#include "foundation/StringUtil.h"
#include "platform/FileTime.h"
#include "platform/HostPath.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavmere
{

namespace
{

bool StartsWith(const std::string &name, const char *prefix, size_t length)
{
    return name.size() >= length && std::char_traits<char>::compare(name.data(), prefix, length) == 0;
}

bool IsGlobalName(const std::string &name)
{
    return StartsWith(name, "g.", 2);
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
        CountChange(name);
        found->second.SetInt(value);
        return;
    }
    CountChange(name);
    m_table[name].SetInt(value);
}

void CTavmereVariables::SetString(const std::string &name, const std::string &text)
{
    const auto found = m_table.find(name);
    if (found != m_table.end())
    {
        if (found->second.GetString() == text)
            return;
        CountChange(name);
        found->second.SetString(text);
        return;
    }
    CountChange(name);
    m_table[name].SetString(text);
}

void CTavmereVariables::CountChange(const std::string &name)
{
    if (IsGlobalName(name))
    {
        m_dirty = true;
        ++m_changes[GLOBAL];
    }
    else if (IsSystemName(name))
    {
        ++m_changes[SYSTEM];
    }
}

void CTavmereVariables::Erase(const std::string &name)
{
    const size_t before = m_table.size();
    CVariables::Erase(name);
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
    m_frames.push_back(std::move(frame));
    return m_frames.back().get();
}

void CTavmereVariables::PopLocalFrame()
{
    if (m_frames.empty())
        return;
    std::unique_ptr<CTavmereVariables> frame = std::move(m_frames.back());
    m_frames.pop_back();
    if (frame && m_spareFrames.size() < MAX_SPARE_FRAMES)
    {
        // Emptied as a new frame is: no variables, no quote characters, no frames of its own.
        frame->m_table.clear();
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
    m_table.reserve(m_table.size() + values.size());
    // Backwards, so that the first of a name listed twice is set last.
    for (auto entry = values.rbegin(); entry != values.rend(); ++entry)
        m_table[std::move(entry->first)].SetString(std::move(entry->second));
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
    CVariables::SetString(name, text);
    // Not a change for the dirty flag, but the files must still take the new value.
    if (IsGlobalName(name))
        ++m_changes[GLOBAL];
    else if (IsSystemName(name))
        ++m_changes[SYSTEM];
    return false;
}

} // namespace tavmere
