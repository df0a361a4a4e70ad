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

CScriptParser::CWord CScriptParser::ReadTagWord(const StopSet &set)
{
    const char *const start = m_cursor;
    bool plain = true;
    for (;;)
    {
        SkipPlainRun(set.stop);
        const unsigned char c = Byte(*m_cursor);
        if (c == 0)
            break;
        if (set.forToken && (c == '\t' || c == '\r'))
        {
            plain = false;
            break;
        }
        size_t openLength = 0;
        const std::string *closer = nullptr;
        const bool comment = set.forToken && m_isCommentFirst[c];
        if (comment && AtComment(openLength, closer))
        {
            plain = false;
            break;
        }
        if (set.delimiter[c])
            break;
        // A byte that begins a comment starter but no comment here ("/" in "image/bg.png") is a plain byte; any
        // other stop needs the full read.
        if (!comment || m_isOpenBracket[c] || c == Byte(m_escape) || m_trailCount[c] > 0)
        {
            plain = false;
            break;
        }
        Advance();
    }
    if (plain)
    {
        m_tokenHeldBracket = false;
        return {start, 0, static_cast<size_t>(m_cursor - start)};
    }
    // Read again from its start: the plain bytes passed already come out the same.
    m_cursor = start;
    const size_t offset = m_tagText.size();
    if (set.forToken)
        ReadTokenStop(set, m_tagText);
    else
        ReadUntilStop(set, m_tagText);
    return {nullptr, offset, m_tagText.size() - offset};
}

void CScriptParser::SortTagEntries()
{
    // Tags have a few parameters: an insertion sort, stable so that the last of equal keys stays last.
    const auto keyOf = [](const CTagParameters::CEntry &entry) { return std::string_view(entry.key, entry.keyLength); };
    const auto before = [&](const CTagParameters::CEntry &a, const CTagParameters::CEntry &b) {
        // Keys mostly differ in their first byte.
        if (a.keyLength != 0 && b.keyLength != 0 && a.key[0] != b.key[0])
            return Byte(a.key[0]) < Byte(b.key[0]);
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
    // Words read in one sweep stay where they lie; the others are copied one after another into one text.
    std::string &text = m_tagText;
    text.clear();
    m_tagEntries.clear();
    // Every word outside quotes is looked at for an opening bracket: the sign of a "]" that was left out.
    bool bracketInside = false;
    auto readWord = [&](const StopSet &stops) {
        const CWord word = ReadTagWord(stops);
        bracketInside = bracketInside || m_tokenHeldBracket;
        return word;
    };
    const auto view = [&](const CWord &word) {
        return std::string_view(word.at ? word.at : text.data() + word.offset, word.length);
    };
    const auto put = [&](const CWord &key, const CWord &value) {
        m_tagEntries.push_back({key.at, key.offset, key.length, value.at, value.offset, value.length});
    };
    auto finish = [&](const std::string &name) {
        if (bracketInside)
            m_tagsWithBracketInside.push_back(m_constructLine);
        Advance();
        // The text is whole now: the words copied into it get their places.
        for (CTagParameters::CEntry &entry : m_tagEntries)
        {
            if (!entry.key)
                entry.key = text.data() + entry.keyAt;
            if (!entry.value)
                entry.value = text.data() + entry.valueAt;
        }
        // Most tags have one parameter or none: nothing to put in order.
        if (m_tagEntries.size() > 1)
            SortTagEntries();
        CTagParameters parameters;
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
    const std::string name(view(readWord(nameStops)));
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
        const CWord key = readWord(keyStops);
        // A bare word is kept under its number, the word as its value.
        auto putBare = [&] {
            const size_t at = text.size();
            text += std::to_string(bareWords);
            put(CWord{nullptr, at, text.size() - at}, key);
        };
        if (*m_cursor == ']')
        {
            if (key.length != 0)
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
            const bool keep = key.length != 0;
            // The value as written, for the note of a lone escape inside it. An escape shortens what is read;
            // only then is the text walked.
            const auto noteEscape = [&](const char *start, const CWord &value) {
                if (m_noteLoneEscapes && keep && static_cast<size_t>(m_cursor - start) != value.length &&
                    HoldsLoneEscape(start, m_cursor))
                    m_loneEscapes.push_back({m_constructLine, name, std::string(view(key)),
                                             std::string(start, m_cursor), std::string(view(value))});
            };
            CWord value;
            if (*m_cursor == '"')
            {
                Advance();
                const char *start = m_cursor;
                const int32_t valueLine = m_line;
                value = ReadTagWord(quotedStops);
                if (!value.at)
                {
                    // A value read in one sweep holds no escape and no line break.
                    noteEscape(start, value);
                    NoteQuoteTakenAsTrail(start, m_cursor, valueLine, name, view(key));
                }
                if (*m_cursor == '"')
                    Advance();
            }
            else
            {
                const char *start = m_cursor;
                value = readWord(nameStops);
                if (!value.at)
                    noteEscape(start, value);
                if (*m_cursor == ']')
                {
                    if (keep)
                        put(key, value);
                    finish(name);
                    return;
                }
            }
            if (keep)
                put(key, value);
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
