// Scenario text scanner, its tags and line commands: a tag's name and parameters read word by word (quotes,
// escapes, the forgotten closing bracket), the parameters put in key order, and a line command's words.
#include "script/CScriptParser.h"

#include "foundation/StringUtil.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tavmere
{

void CScriptParser::ParseLineCommand(char prefix)
{
    m_constructLine = m_line;
    TrySkipBlank(true, false);
    std::string name;
    ReadToken(" \n", name);
    std::vector<std::string> items;
    if (*m_cursor == '\n')
    {
        Advance();
        if (!name.empty())
            OnLineCommand(prefix, name, items);
        return;
    }
    TrySkipBlank(true, false);
    while (*m_cursor)
    {
        items.emplace_back();
        ReadUntil(",\r\n", items.back());
        if (*m_cursor != ',')
        {
            Advance();
            OnLineCommand(prefix, name, items);
            return;
        }
        Advance();
    }
    if (!name.empty())
        OnLineCommand(prefix, name, items);
}

bool CScriptParser::HoldsOpenBracket(const char *from, const char *to) const
{
    while (from < to)
    {
        if (!m_isBracketScanStop[Byte(*from)])
        {
            ++from;
            continue;
        }
        const unsigned char c = Byte(*from);
        if (c == Byte(m_escape))
            from += 1 + (from + 1 < to ? 1 + m_trailCount[Byte(from[1])] : 0);
        else if (m_trailCount[c] > 0)
            from += 1 + m_trailCount[c];
        else if (m_isOpenBracket[c])
            return true;
        else
            ++from;
    }
    return false;
}

void CScriptParser::NoteQuoteTakenAsTrail(const char *from, const char *to, int32_t line, const std::string &tag,
                                          std::string_view key)
{
    // Values that stay on their line cost nothing more than this look.
    if (std::memchr(from, '\n', static_cast<size_t>(to - from)) == nullptr)
        return;
    // Lines are counted as the scan counts them: a line break taken in as a trail byte is not counted.
    while (from < to)
    {
        if (*from == m_escape && from + 1 < to)
            ++from;
        const unsigned char c = Byte(*from);
        if (c == '\n')
            ++line;
        const int trail = m_trailCount[c];
        const char *next = from + 1 + trail < to ? from + 1 + trail : to;
        if (trail > 0 && std::memchr(from + 1, '"', static_cast<size_t>(next - from - 1)) != nullptr &&
            std::memchr(from + 1, '\n', static_cast<size_t>(to - from - 1)) != nullptr)
        {
            OnQuoteTakenAsTrail(line, tag, std::string(key), c);
            return;
        }
        from = next;
    }
}

bool CScriptParser::HoldsLoneEscape(const char *from, const char *to) const
{
    while (from < to)
    {
        const unsigned char c = Byte(*from);
        if (c == Byte(m_escape))
        {
            if (from + 1 >= to)
                return false;
            const unsigned char next = Byte(from[1]);
            // What a value needs escaped, and the line end, which an escape before it keeps in the value.
            if (next != Byte(m_escape) && next != '"' && next != '[' && next != ']' && next != ',' && next != '\n' &&
                next != '\r')
                return true;
            from += 2 + m_trailCount[next];
        }
        else
        {
            // A trail byte 0x5C of a Shift_JIS character is no escape.
            from += 1 + m_trailCount[c];
        }
    }
    return false;
}

void CScriptParser::SortTagEntries()
{
    // Tags have a few parameters: an insertion sort, stable so that the last of equal keys stays last.
    const auto keyOf = [this](const CTagParameters::CEntry &entry) {
        return std::string_view(m_tagText.data() + entry.keyAt, entry.keyLength);
    };
    const auto before = [&](const CTagParameters::CEntry &a, const CTagParameters::CEntry &b) {
        // Keys mostly differ in their first byte.
        if (a.keyLength != 0 && b.keyLength != 0 && m_tagText[a.keyAt] != m_tagText[b.keyAt])
            return Byte(m_tagText[a.keyAt]) < Byte(m_tagText[b.keyAt]);
        return keyOf(a) < keyOf(b);
    };
    std::vector<CTagParameters::CEntry> &entries = m_tagEntries;
    // Parameters mostly come written in order and once each: then one look at each pair is all.
    size_t ordered = 1;
    while (ordered < entries.size() && before(entries[ordered - 1], entries[ordered]))
        ++ordered;
    if (ordered >= entries.size())
        return;
    if (entries.size() > 16)
    {
        std::stable_sort(entries.begin(), entries.end(), before);
    }
    else
    {
        for (size_t i = 1; i < entries.size(); ++i)
        {
            const CTagParameters::CEntry moved = entries[i];
            size_t j = i;
            for (; j > 0 && before(moved, entries[j - 1]); --j)
                entries[j] = entries[j - 1];
            entries[j] = moved;
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (kept > 0 && entries[kept - 1].keyLength == entries[i].keyLength &&
            keyOf(entries[kept - 1]) == keyOf(entries[i]))
            entries[kept - 1] = entries[i];
        else
            entries[kept++] = entries[i];
    }
    entries.resize(kept);
}

void CScriptParser::ParseTag(char open)
{
    // The delimiter sets hold "]" whatever the closing bracket is; the bracket pair only travels to OnTagRead.
    const char close = m_closeBracket[Byte(open)];
    m_constructLine = m_line;
    if (!m_tagNameStops)
    {
        m_tagNameStops = &GetStopSet(" \n]", true);
        m_tagKeyStops = &GetStopSet(" \n=]", true);
        m_quotedStops = &GetStopSet("\"", false);
    }
    // The sets stay in place while this tag is read: a report that changes the tables comes after the last read.
    const StopSet &nameStops = *m_tagNameStops;
    const StopSet &keyStops = *m_tagKeyStops;
    const StopSet &quotedStops = *m_quotedStops;
    // Keys and values are read one after another into one text; the entries say where each lies.
    std::string &text = m_tagText;
    text.clear();
    m_tagEntries.clear();
    // Every word outside quotes is looked at for an opening bracket: the sign of a "]" that was left out.
    bool bracketInside = false;
    auto readWord = [&](const StopSet &stops, std::string &out) {
        ReadTokenStop(stops, out);
        bracketInside = bracketInside || m_tokenHeldBracket;
    };
    auto finish = [&](std::string &name) {
        if (bracketInside)
            m_tagsWithBracketInside.push_back(m_constructLine);
        Advance();
        SortTagEntries();
        CTagParameters parameters;
        parameters.m_text = &m_tagText;
        parameters.m_entries = m_tagEntries.data();
        parameters.m_count = m_tagEntries.size();
        OnTagRead(open, close, name, parameters);
    };
    // One space between words is the usual gap: stepped over here when what follows is no blank and no
    // comment, which is all SkipBlank would do with it.
    const auto skipGap = [this] {
        const unsigned char next = Byte(m_cursor[0]) == ' ' ? Byte(m_cursor[1]) : 0;
        if (next != 0 && next != ' ' && next != '\t' && next != '\r' && next != '\n' && !m_isCommentFirst[next])
            Advance();
        else
            TrySkipBlank(true, true);
    };
    TrySkipBlank(true, false);
    std::string name;
    readWord(nameStops, name);
    if (*m_cursor == ']')
    {
        if (name.empty())
            Advance();
        else
            finish(name);
        return;
    }
    skipGap();
    int bareWords = 0;
    while (*m_cursor)
    {
        const size_t keyAt = text.size();
        readWord(keyStops, text);
        const size_t keyEnd = text.size();
        // A bare word is kept under its number, the word as its value.
        auto putBare = [&] {
            text += std::to_string(bareWords);
            m_tagEntries.push_back({keyEnd, text.size() - keyEnd, keyAt, keyEnd - keyAt});
        };
        if (*m_cursor == ']')
        {
            if (keyEnd != keyAt)
                putBare();
            finish(name);
            return;
        }
        if (*m_cursor != '=')
            skipGap();
        if (*m_cursor == '=')
        {
            Advance();
            skipGap();
            const bool keep = keyEnd != keyAt;
            const size_t valueAt = text.size();
            const auto keyView = [&] { return std::string_view(text.data() + keyAt, keyEnd - keyAt); };
            // The value as written, for the note of a lone escape inside it. An escape shortens what is read;
            // only then is the text walked.
            const auto noteEscape = [&](const char *start) {
                if (m_noteLoneEscapes && keep && static_cast<size_t>(m_cursor - start) != text.size() - valueAt &&
                    HoldsLoneEscape(start, m_cursor))
                    m_loneEscapes.push_back({m_constructLine, name, std::string(keyView()),
                                             std::string(start, m_cursor), text.substr(valueAt)});
            };
            const auto put = [&] {
                if (keep)
                    m_tagEntries.push_back({keyAt, keyEnd - keyAt, valueAt, text.size() - valueAt});
            };
            if (*m_cursor == '"')
            {
                Advance();
                const char *start = m_cursor;
                const int32_t valueLine = m_line;
                ReadUntilStop(quotedStops, text);
                noteEscape(start);
                NoteQuoteTakenAsTrail(start, m_cursor, valueLine, name, keyView());
                if (*m_cursor == '"')
                    Advance();
            }
            else
            {
                const char *start = m_cursor;
                readWord(nameStops, text);
                noteEscape(start);
                if (*m_cursor == ']')
                {
                    put();
                    finish(name);
                    return;
                }
            }
            put();
            skipGap();
        }
        else
        {
            putBare();
            ++bareWords;
        }
    }
    OnUnterminatedTag(name);
}

} // namespace tavmere
