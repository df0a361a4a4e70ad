// Scenario text scanner. Every scan steps over multibyte characters as a whole, so that a trail byte
// (Shift_JIS trail bytes include "\" and "]") never acts as syntax, and no scan reads past the NUL.
#include "script/CScriptParser.h"

#include "foundation/StringUtil.h"

#include <cstring>

namespace tavmere
{

namespace
{

// Appends the bytes between the two points: with a length, the string grows by its plain append path.
void AppendRange(std::string &out, const char *from, const char *to)
{
    if (to != from)
        out.append(from, static_cast<size_t>(to - from));
}

// Delimiter sets are a few bytes long: up to seven of them packed into one number make a cheap key.
uint64_t PackDelimiters(const char *delimiters)
{
    uint64_t key = 0;
    for (int i = 0; i < 8; ++i)
    {
        if (!delimiters[i])
            return key;
        key |= static_cast<uint64_t>(static_cast<unsigned char>(delimiters[i])) << (8 * i);
    }
    return ~0ull; // too long to pack: compared as text
}

} // namespace

CScriptParser::CScriptParser()
{
    RebuildTables();
}

void CScriptParser::SetText(const char *text, CHARSET kind)
{
    m_cursor = text;
    m_line = 1;
    m_lineStart = 1;
    m_charset = kind;
    m_tagsWithBracketInside.clear();
    m_loneEscapes.clear();
    m_stopped = false;
    RebuildTables();
}

void CScriptParser::ClearLineCommandChars()
{
    std::memset(m_isLineCommand, 0, sizeof m_isLineCommand);
}

void CScriptParser::AddTagBracket(char open, char close)
{
    m_isOpenBracket[Byte(open)] = true;
    m_closeBracket[Byte(open)] = close;
    RebuildTables();
}

void CScriptParser::AddLineComment(const std::string &starter)
{
    if (starter.empty())
        return;
    m_lineComments.push_back(starter);
    RebuildTables();
}

void CScriptParser::AddBlockComment(const std::string &open, const std::string &close)
{
    if (open.empty())
        return;
    m_blockComments.emplace_back(open, close);
    RebuildTables();
}

void CScriptParser::RebuildTables()
{
    m_stopSets.clear();
    for (auto &entry : m_stopSetCache)
        entry = nullptr;
    m_tagNameStops = nullptr;
    m_tagKeyStops = nullptr;
    m_quotedStops = nullptr;
    std::memset(m_isCommentFirst, 0, sizeof m_isCommentFirst);
    for (const auto &starter : m_lineComments)
        m_isCommentFirst[Byte(starter[0])] = true;
    for (const auto &pair : m_blockComments)
        m_isCommentFirst[Byte(pair.first[0])] = true;

    for (int b = 0; b < 256; ++b)
    {
        int trail = 0;
        if (IsLeadByte(static_cast<unsigned char>(b), &trail, m_charset))
            m_trailCount[b] = static_cast<int8_t>(trail);
        else
            m_trailCount[b] = 0;
        m_isTextStop[b] = b == 0 || b == '\n' || b == '\t' || b == '\r' || b == Byte(m_escape) || m_isSpecial[b] ||
                          m_isOpenBracket[b] || m_isCommentFirst[b] || m_trailCount[b] > 0;
        m_isBracketScanStop[b] = b == Byte(m_escape) || m_isOpenBracket[b] || m_trailCount[b] > 0;
        m_isCommentStop[b] = b == 0 || b == '\n' || b == '\t' || b == '\r' || m_trailCount[b] > 0;
    }
}

bool CScriptParser::AtText(const std::string &s) const
{
    return std::strncmp(m_cursor, s.c_str(), s.size()) == 0;
}

bool CScriptParser::AtComment(size_t &openLength, const std::string *&closer) const
{
    for (const auto &starter : m_lineComments)
    {
        if (AtText(starter))
        {
            openLength = starter.size();
            closer = nullptr;
            return true;
        }
    }
    for (const auto &pair : m_blockComments)
    {
        if (AtText(pair.first))
        {
            openLength = pair.first.size();
            closer = &pair.second;
            return true;
        }
    }
    return false;
}

void CScriptParser::OnSpecialChar(char) {}

void CScriptParser::OnLineCommand(char, const std::string &, std::vector<std::string> &) {}

void CScriptParser::OnTag(char, char, const std::string &, AttributeMap &) {}

void CScriptParser::OnLineHead() {}

void CScriptParser::OnText(std::string &) {}

void CScriptParser::OnLineEnd(const std::string &) {}

void CScriptParser::OnBlankLine() {}
void CScriptParser::OnUnterminatedTag(const std::string &) {}

void CScriptParser::OnQuoteTakenAsTrail(int32_t, const std::string &, const std::string &, unsigned char) {}

void CScriptParser::OnCutCharacter(int32_t, unsigned char) {}

bool CScriptParser::SkipBlank(bool spaces, bool newlines)
{
    bool skipped = false;
    for (;;)
    {
        const char c = *m_cursor;
        if (c == 0)
            break;
        if (c == '\t' || c == '\r')
        {
            ++m_cursor;
            skipped = true;
            continue;
        }
        if ((spaces && c == ' ') || (newlines && c == '\n'))
        {
            Advance();
            skipped = true;
            continue;
        }
        size_t openLength = 0;
        const std::string *closer = nullptr;
        if (m_isCommentFirst[Byte(c)] && AtComment(openLength, closer))
        {
            skipped = true;
            if (!closer)
            {
                // Plain bytes are swept over; a lead byte is stepped over with its trail bytes.
                while (*m_cursor && *m_cursor != '\n')
                {
                    if (!SkipPlainRun(m_isCommentStop))
                        StepChar();
                }
                continue;
            }
            for (size_t i = 0; i < openLength; ++i)
                Advance();
            while (*m_cursor && !(closer->empty() || AtText(*closer)))
                StepChar();
            if (*m_cursor)
            {
                for (size_t i = 0; i < closer->size(); ++i)
                    Advance();
            }
            continue;
        }
        break;
    }
    return skipped;
}

void CScriptParser::Parse()
{
    // A few thousand elements take well under a millisecond.
    constexpr uint32_t STOP_CHECK_ELEMENTS = 4096;
    uint32_t elements = 0;
    while (*m_cursor)
    {
        if (++elements % STOP_CHECK_ELEMENTS == 0 && m_stopCheck && m_stopCheck())
        {
            m_stopped = true;
            return;
        }
        TrySkipBlank(false, false);
        const unsigned char c = Byte(*m_cursor);
        if (c == 0)
        {
            // Tabs, returns or a comment ran to the end of the text: the text step reports the empty run
            // that ends it.
            ParseText();
        }
        else if (m_isSpecial[c])
        {
            OnSpecialChar(static_cast<char>(c));
            Advance();
        }
        else if (m_isOpenBracket[c])
        {
            Advance();
            ParseTag(static_cast<char>(c));
        }
        else if (c == '\n')
        {
            if (m_lineStart)
                OnBlankLine();
            Advance();
        }
        else if (c == Byte(m_escape))
        {
            ParseText();
        }
        else if (m_lineStart && m_isLineCommand[c])
        {
            Advance();
            ParseLineCommand(static_cast<char>(c));
        }
        else if (m_lineStart && m_letterLineCommands && (IsAsciiLetter(c) || c == '&'))
        {
            ParseLineCommand(0);
        }
        else
        {
            ParseText();
        }
    }
}

void CScriptParser::ParseText()
{
    if (m_lineStart)
        OnLineHead();

    // What the line head inserted was read with the same string: it starts empty only from here.
    std::string &run = m_textRun;
    run.clear();
    const char *segment = m_cursor;
    const char *lastStart = m_cursor;
    const char *lastEnd = m_cursor;
    while (*m_cursor)
    {
        // Plain single bytes need no look: take them in one sweep.
        const char *p = m_cursor;
        while (!m_isTextStop[Byte(*p)])
            ++p;
        if (p != m_cursor)
        {
            lastStart = p - 1;
            lastEnd = p;
            m_lineStart = 0;
            m_cursor = p;
            continue;
        }

        const unsigned char c = Byte(*m_cursor);
        if (c == '\t' || c == '\r' || m_isCommentFirst[c])
        {
            const char *before = m_cursor;
            if (SkipBlank(false, false))
            {
                AppendRange(run, segment, before);
                segment = m_cursor;
                continue;
            }
        }
        if (m_isSpecial[c] || m_isOpenBracket[c])
        {
            AppendRange(run, segment, m_cursor);
            OnText(run);
            return;
        }
        if (c == '\n')
        {
            AppendRange(run, segment, m_cursor);
            OnText(run);
            OnLineEnd(std::string(lastStart, lastEnd));
            Advance();
            return;
        }
        if (c == Byte(m_escape))
        {
            // The escape character is cut out; the character after it is text whatever it is.
            AppendRange(run, segment, m_cursor);
            Advance();
            segment = m_cursor;
            if (!*m_cursor)
                break;
        }
        lastStart = m_cursor;
        StepChar();
        lastEnd = m_cursor;
    }
    AppendRange(run, segment, m_cursor);
    OnText(run);
}

const CScriptParser::StopSet &CScriptParser::GetStopSet(const char *delimiters, bool forToken)
{
    const uint64_t key = PackDelimiters(delimiters);
    auto matches = [&](const StopSet &set) {
        return set.forToken == forToken && set.key == key &&
               (key != ~0ull || std::strcmp(set.delimiters.c_str(), delimiters) == 0);
    };
    // A small direct-mapped cache in front of the list: a handful of sets alternate in the hot loops.
    const size_t slot = static_cast<size_t>(((key ^ (forToken ? 0x9E3779B97F4A7C15ull : 0)) * 0x9E3779B97F4A7C15ull) >>
                                            (64 - STOP_SET_CACHE_BITS));
    const StopSet *cached = m_stopSetCache[slot];
    if (cached && matches(*cached))
        return *cached;
    for (const auto &set : m_stopSets)
    {
        if (matches(set))
        {
            m_stopSetCache[slot] = &set;
            return set;
        }
    }
    // Bytes a sweep must look at: the delimiters, NUL, the escape character, lead bytes, the bytes that
    // Advance treats specially (newline, tab, carriage return) and, for tokens, comment starters.
    m_stopSets.emplace_back();
    StopSet &set = m_stopSets.back();
    set.delimiters = delimiters;
    set.key = key;
    set.forToken = forToken;
    for (int b = 0; b < 256; ++b)
        set.stop[b] = b == 0 || b == '\n' || b == '\t' || b == '\r' || b == Byte(m_escape) || m_trailCount[b] > 0 ||
                      (forToken && m_isCommentFirst[b]);
    for (const char *d = delimiters; *d; ++d)
    {
        set.stop[Byte(*d)] = true;
        set.delimiter[Byte(*d)] = true;
    }
    m_stopSetCache[slot] = &set;
    return set;
}

void CScriptParser::ReadUntil(const char *delimiters, std::string &out)
{
    ReadUntilStop(GetStopSet(delimiters, false), out);
}

void CScriptParser::ReadToken(const char *delimiters, std::string &out)
{
    ReadTokenStop(GetStopSet(delimiters, true), out);
}

void CScriptParser::ReadUntilStop(const StopSet &set, std::string &out)
{
    const bool *stop = set.stop;
    const char *segment = m_cursor;
    while (*m_cursor)
    {
        if (SkipPlainRun(stop))
            continue;
        if (set.delimiter[Byte(*m_cursor)])
            break;
        if (*m_cursor == m_escape)
        {
            AppendRange(out, segment, m_cursor);
            Advance();
            segment = m_cursor;
            if (!*m_cursor)
                break;
        }
        StepChar();
    }
    AppendRange(out, segment, m_cursor);
}

void CScriptParser::ReadTokenStop(const StopSet &set, std::string &out)
{
    const bool *stop = set.stop;
    const char *segment = m_cursor;
    while (*m_cursor)
    {
        if (SkipPlainRun(stop))
            continue;
        const unsigned char c = Byte(*m_cursor);
        if (c == '\t' || c == '\r' || m_isCommentFirst[c])
        {
            const char *before = m_cursor;
            if (SkipBlank(false, false))
            {
                AppendRange(out, segment, before);
                return;
            }
        }
        if (set.delimiter[Byte(*m_cursor)])
            break;
        if (c == Byte(m_escape))
        {
            AppendRange(out, segment, m_cursor);
            Advance();
            segment = m_cursor;
            if (!*m_cursor)
                break;
        }
        StepChar();
    }
    AppendRange(out, segment, m_cursor);
}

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
                                          const std::string &key)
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
            OnQuoteTakenAsTrail(line, tag, key, c);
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

CScriptParser::AttributeMap::node_type CScriptParser::TakeEntry()
{
    if (m_spareEntries.empty())
    {
        AttributeMap made;
        made.try_emplace(std::string());
        return made.extract(made.begin());
    }
    AttributeMap::node_type entry = std::move(m_spareEntries.back());
    m_spareEntries.pop_back();
    entry.key().clear();
    entry.mapped().clear();
    return entry;
}

void CScriptParser::GiveBackEntries(AttributeMap &attributes)
{
    // A value of a page's length (a Lua chunk) is not kept: the spares stay small.
    constexpr size_t KEPT_CAPACITY = 256;
    while (!attributes.empty())
    {
        AttributeMap::node_type entry = attributes.extract(attributes.begin());
        if (entry.key().capacity() <= KEPT_CAPACITY && entry.mapped().capacity() <= KEPT_CAPACITY)
            m_spareEntries.push_back(std::move(entry));
    }
}

void CScriptParser::PutEntry(AttributeMap &attributes, AttributeMap::node_type &&entry)
{
    auto put = attributes.insert(std::move(entry));
    if (!put.inserted)
    {
        put.position->second.swap(put.node.mapped());
        m_spareEntries.push_back(std::move(put.node));
    }
}

void CScriptParser::ParseTag(char open)
{
    // The delimiter sets hold "]" whatever the closing bracket is; the bracket pair only travels to OnTag.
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
    // Every word outside quotes is looked at for an opening bracket: the sign of a "]" that was left out.
    bool bracketInside = false;
    auto readWord = [&](const StopSet &stops, std::string &out) {
        const char *start = m_cursor;
        ReadTokenStop(stops, out);
        bracketInside = bracketInside || HoldsOpenBracket(start, m_cursor);
    };
    AttributeMap attributes;
    auto finish = [&](std::string &name) {
        if (bracketInside)
            m_tagsWithBracketInside.push_back(m_constructLine);
        Advance();
        OnTag(open, close, name, attributes);
        GiveBackEntries(attributes);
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
    TrySkipBlank(true, true);
    int bareWords = 0;
    while (*m_cursor)
    {
        // The key is read into the entry's key, and its value into the entry's value.
        AttributeMap::node_type entry = TakeEntry();
        std::string &key = entry.key();
        readWord(keyStops, key);
        // A bare word is kept under its number, the word as its value.
        auto putBare = [&] {
            entry.mapped().swap(key);
            key = std::to_string(bareWords);
            PutEntry(attributes, std::move(entry));
        };
        if (*m_cursor == ']')
        {
            if (!key.empty())
                putBare();
            else
                m_spareEntries.push_back(std::move(entry));
            finish(name);
            return;
        }
        if (*m_cursor != '=')
            TrySkipBlank(true, true);
        if (*m_cursor == '=')
        {
            Advance();
            TrySkipBlank(true, true);
            std::string &value = entry.mapped();
            // The value as written, for the note of a lone escape inside it. An escape shortens what is read;
            // only then is the text walked.
            const auto noteEscape = [&](const char *start) {
                if (m_noteLoneEscapes && !key.empty() && static_cast<size_t>(m_cursor - start) != value.size() &&
                    HoldsLoneEscape(start, m_cursor))
                    m_loneEscapes.push_back({m_constructLine, name, key, std::string(start, m_cursor), value});
            };
            const bool keep = !key.empty();
            if (*m_cursor == '"')
            {
                Advance();
                const char *start = m_cursor;
                const int32_t valueLine = m_line;
                ReadUntilStop(quotedStops, value);
                noteEscape(start);
                NoteQuoteTakenAsTrail(start, m_cursor, valueLine, name, key);
                if (*m_cursor == '"')
                    Advance();
            }
            else
            {
                const char *start = m_cursor;
                readWord(nameStops, value);
                noteEscape(start);
                if (*m_cursor == ']')
                {
                    if (keep)
                        PutEntry(attributes, std::move(entry));
                    else
                        m_spareEntries.push_back(std::move(entry));
                    finish(name);
                    return;
                }
            }
            if (keep)
                PutEntry(attributes, std::move(entry));
            else
                m_spareEntries.push_back(std::move(entry));
            TrySkipBlank(true, true);
        }
        else
        {
            putBare();
            ++bareWords;
        }
    }
    GiveBackEntries(attributes);
    OnUnterminatedTag(name);
}

} // namespace tavmere
