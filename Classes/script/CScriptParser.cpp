// Scenario text scanner. Every scan steps over multibyte characters as a whole, so that a trail byte
// (Shift_JIS trail bytes include "\" and "]") never acts as syntax, and no scan reads past the NUL.
#include "script/CScriptParser.h"

#include "foundation/StringUtil.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
        m_isPlainLead[b] = m_trailCount[b] > 0 && b != Byte(m_escape) && !m_isSpecial[b] && !m_isOpenBracket[b] &&
                           !m_isCommentFirst[b];
        m_isBracketScanStop[b] = b == Byte(m_escape) || m_isOpenBracket[b] || m_trailCount[b] > 0;
        m_isCommentStop[b] = b == 0 || b == '\n' || b == '\t' || b == '\r' || m_trailCount[b] > 0;
        m_isDroppedScanStop[b] = b == 0 || b == '\n' || m_isSpecial[b] || m_isOpenBracket[b] || m_trailCount[b] > 0;
    }

    m_commentStopsOutsideAscii = true;
    for (int b = 0x20; b < 0x80; ++b)
        m_commentStopsOutsideAscii = m_commentStopsOutsideAscii && !m_isCommentStop[b];

    std::memset(m_textStopVectors, 0, sizeof m_textStopVectors);
    m_textStopRows = 0;
    for (int b = 0x20; b < 0x80 && m_textStopRows >= 0; ++b)
    {
        if (!m_isTextStop[b])
            continue;
        if (m_textStopRows == 8)
        {
            m_textStopRows = -1;
            break;
        }
        std::memset(m_textStopVectors[m_textStopRows++], b, 16);
    }
}

bool CScriptParser::AtText(const std::string &s) const
{
    return std::strncmp(m_cursor, s.c_str(), s.size()) == 0;
}

bool CScriptParser::AtComment(size_t &openLength, const std::string *&closer) const
{
    // The first two bytes are compared here: most bytes that begin a comment starter begin none at the cursor.
    const auto starts = [this](const std::string &s) {
        return s[0] == m_cursor[0] && (s.size() == 1 || (s[1] == m_cursor[1] && (s.size() == 2 || AtText(s))));
    };
    for (const auto &starter : m_lineComments)
    {
        if (starts(starter))
        {
            openLength = starter.size();
            closer = nullptr;
            return true;
        }
    }
    for (const auto &pair : m_blockComments)
    {
        if (starts(pair.first))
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

void CScriptParser::CTagParameters::CopyTo(AttributeMap &attributes) const
{
    // In key order and each key once: every entry goes at the end.
    for (size_t i = 0; i < m_count; ++i)
        attributes.emplace_hint(attributes.end(), std::string(Key(i)), std::string(Value(i)));
}

void CScriptParser::OnTagRead(char open, char close, const std::string &name, const CTagParameters &parameters)
{
    AttributeMap attributes;
    parameters.CopyTo(attributes);
    OnTag(open, close, name, attributes);
}

void CScriptParser::OnTextRead(const char *text, size_t length)
{
    if (text != m_textRun.data())
        m_textRun.assign(text, length);
    OnText(m_textRun);
}

void CScriptParser::OnLineHead() {}

void CScriptParser::OnText(std::string &) {}

void CScriptParser::OnLineEnd(const std::string &) {}

void CScriptParser::OnBlankLine() {}
void CScriptParser::OnUnterminatedTag(const std::string &) {}

void CScriptParser::OnQuoteTakenAsTrail(int32_t, const std::string &, const std::string &, unsigned char) {}

void CScriptParser::OnCutCharacter(int32_t, unsigned char) {}

void CScriptParser::OnCommentAfterText(int32_t, const std::string &, const std::string &) {}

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
                    const char *p = SkipToCommentStop(m_cursor);
                    if (p != m_cursor)
                    {
                        m_lineStart = 0;
                        m_cursor = p;
                    }
                    else
                    {
                        StepChar();
                    }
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
        if (++elements % STOP_CHECK_ELEMENTS == 0)
        {
            if (m_readProgress)
                m_readProgress(m_cursor);
            if (m_stopCheck && m_stopCheck())
            {
                m_stopped = true;
                return;
            }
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

#if defined(__SSE2__)
namespace
{

// The first byte from the point on that the table stops at, looked for among the candidates that the mask of each
// aligned block of sixteen bytes marks (the bytes of the first block before the point are passed over).
template <class Candidates>
__attribute__((no_sanitize_address, always_inline)) inline const char *
FirstStopInBlocks(const char *from, const bool (&stops)[256], const Candidates &candidates)
{
    const auto skew = static_cast<unsigned>(reinterpret_cast<uintptr_t>(from) & 15u);
    const char *block = from - skew;
    unsigned mask = candidates(block) & (0xFFFFu << skew);
    for (;;)
    {
        while (mask != 0)
        {
            const char *at = block + __builtin_ctz(mask);
            if (stops[static_cast<unsigned char>(*at)])
                return at;
            mask &= mask - 1;
        }
        block += 16;
        mask = candidates(block);
    }
}

} // namespace

// Reads whole aligned blocks of sixteen bytes, which never reach into a page after the one that holds the NUL: the
// bytes after the NUL in its block are read and passed over, which the address sanitizer would take for a fault.
__attribute__((no_sanitize_address)) const char *CScriptParser::SkipToTextStop(const char *from) const
{
    // Short runs (a word between two tags) end before the blocks pay off.
    for (int i = 0; i < 8; ++i, ++from)
    {
        if (m_isTextStop[Byte(*from)])
            return from;
    }
    if (m_textStopRows < 0)
    {
        while (!m_isTextStop[Byte(*from)])
            ++from;
        return from;
    }
    // Candidates: bytes below 0x20 or from 0x80 on (one signed comparison) and the listed bytes; the table decides.
    const __m128i controls = _mm_set1_epi8(0x20);
    const auto *rows = reinterpret_cast<const __m128i *>(m_textStopVectors);
    const __m128i row0 = _mm_load_si128(rows + 0), row1 = _mm_load_si128(rows + 1);
    const __m128i row2 = _mm_load_si128(rows + 2), row3 = _mm_load_si128(rows + 3);
    const __m128i row4 = _mm_load_si128(rows + 4), row5 = _mm_load_si128(rows + 5);
    const __m128i row6 = _mm_load_si128(rows + 6), row7 = _mm_load_si128(rows + 7);
    const auto candidates = [&](const char *block) {
        const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i *>(block));
        __m128i hit = _mm_cmplt_epi8(bytes, controls);
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(bytes, row0), _mm_cmpeq_epi8(bytes, row1)));
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(bytes, row2), _mm_cmpeq_epi8(bytes, row3)));
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(bytes, row4), _mm_cmpeq_epi8(bytes, row5)));
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(bytes, row6), _mm_cmpeq_epi8(bytes, row7)));
        return static_cast<unsigned>(_mm_movemask_epi8(hit));
    };
    return FirstStopInBlocks(from, m_isTextStop, candidates);
}

// As SkipToTextStop; every stop is a candidate of the one signed comparison.
__attribute__((no_sanitize_address)) const char *CScriptParser::SkipToCommentStop(const char *from) const
{
    for (int i = 0; i < 4; ++i, ++from)
    {
        if (m_isCommentStop[Byte(*from)])
            return from;
    }
    if (!m_commentStopsOutsideAscii)
    {
        while (!m_isCommentStop[Byte(*from)])
            ++from;
        return from;
    }
    const __m128i controls = _mm_set1_epi8(0x20);
    const auto candidates = [&](const char *block) {
        const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i *>(block));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(bytes, controls)));
    };
    return FirstStopInBlocks(from, m_isCommentStop, candidates);
}
#else
const char *CScriptParser::SkipToTextStop(const char *from) const
{
    while (!m_isTextStop[Byte(*from)])
        ++from;
    return from;
}

const char *CScriptParser::SkipToCommentStop(const char *from) const
{
    while (!m_isCommentStop[Byte(*from)])
        ++from;
    return from;
}
#endif

void CScriptParser::ParseText()
{
    if (m_lineStart)
        OnLineHead();

    // What the line head inserted was read with the same string: it starts empty only from here. A run that is
    // one stretch of the text (no escape, tab or comment cut out of it) is reported where it lies.
    std::string &run = m_textRun;
    run.clear();
    const char *segment = m_cursor;
    const char *lastStart = m_cursor;
    const char *lastEnd = m_cursor;
    const auto report = [&] {
        if (run.empty())
        {
            OnTextRead(segment, static_cast<size_t>(m_cursor - segment));
            return;
        }
        AppendRange(run, segment, m_cursor);
        OnTextRead(run.data(), run.size());
    };
    while (*m_cursor)
    {
        // Plain single bytes need no look: take them in one sweep.
        const char *p = m_isTextStop[Byte(*m_cursor)] ? m_cursor : SkipToTextStop(m_cursor + 1);
        if (p != m_cursor)
        {
            lastStart = p - 1;
            lastEnd = p;
            m_lineStart = 0;
            m_cursor = p;
        }

        const unsigned char c = Byte(*m_cursor);
        if (m_isPlainLead[c])
        {
            // Multibyte characters: their trail bytes are taken whatever they are, up to a line break or the NUL.
            // The characters that follow one another are stepped over here, without a sweep for each.
            m_lineStart = 0;
            unsigned char lead = c;
            for (;;)
            {
                lastStart = m_cursor;
                const char *q = m_cursor + 1;
                bool cut = false;
                for (int i = m_trailCount[lead]; i > 0 && *q; --i, ++q)
                {
                    if (*q == '\n' || *q == '\r')
                    {
                        m_cursor = q;
                        OnCutCharacter(m_line, lead);
                        cut = true;
                        break;
                    }
                }
                m_cursor = q;
                lastEnd = q;
                lead = Byte(*q);
                if (cut || !m_isPlainLead[lead])
                    break;
            }
            continue;
        }
        if (c == 0)
            break;
        if (c == '\t' || c == '\r' || m_isCommentFirst[c])
        {
            const char *before = m_cursor;
            const auto printed = [](char b) { return b != ' '; };
            if (std::any_of(segment, before, printed) || std::any_of(run.begin(), run.end(), printed))
                NoteCommentAfterText();
            if (SkipBlank(false, false))
            {
                AppendRange(run, segment, before);
                segment = m_cursor;
                continue;
            }
        }
        if (m_isSpecial[c] || m_isOpenBracket[c])
        {
            report();
            return;
        }
        if (c == '\n')
        {
            report();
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
    report();
}

void CScriptParser::NoteCommentAfterText()
{
    // Only a line comment drops the line's rest; a tag or a special character in it is what its author meant to run.
    const char *at = m_cursor;
    while (*at == '\t' || *at == '\r')
        ++at;
    const auto starter = std::find_if(m_lineComments.begin(), m_lineComments.end(), [at](const std::string &s) {
        return std::strncmp(at, s.c_str(), s.size()) == 0;
    });
    if (starter == m_lineComments.end())
        return;
    const char *end = at + starter->size();
    bool drops = false;
    const bool keeps = KeepsNotes();
    for (;;)
    {
        while (!m_isDroppedScanStop[Byte(*end)])
            ++end;
        const unsigned char b = Byte(*end);
        if (b == 0 || b == '\n')
            break;
        if (m_isSpecial[b] || m_isOpenBracket[b])
        {
            drops = true;
            if (!keeps)
            {
                OnCommentAfterText(m_line, *starter, std::string());
                return;
            }
        }
        // A trail byte of a multibyte character is no bracket; the line's end is never one.
        for (int i = m_trailCount[b]; i > 0 && end[1] && end[1] != '\n'; --i)
            ++end;
        ++end;
    }
    if (!drops)
        return;
    const char *last = end;
    while (last > at && last[-1] == '\r')
        --last;
    OnCommentAfterText(m_line, *starter, std::string(at, last));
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
    // Tokens also stop at an opening bracket, so that the sweep itself tells whether a word holds one.
    for (int b = 0; b < 256; ++b)
        set.stop[b] = b == 0 || b == '\n' || b == '\t' || b == '\r' || b == Byte(m_escape) || m_trailCount[b] > 0 ||
                      (forToken && (m_isCommentFirst[b] || m_isOpenBracket[b]));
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
    const char *const start = m_cursor;
    const char *segment = m_cursor;
    // An opening bracket is noted where the sweep stops on it; the steps over escapes and multibyte characters
    // are those HoldsOpenBracket takes. Only a word cut short by a blank or a comment is walked again, over
    // everything passed, blank and comment included.
    bool bracket = false;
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
                m_tokenHeldBracket = HoldsOpenBracket(start, m_cursor);
                return;
            }
        }
        if (set.delimiter[Byte(*m_cursor)])
            break;
        if (m_isOpenBracket[c] && c != Byte(m_escape) && m_trailCount[c] == 0)
            bracket = true;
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
    m_tokenHeldBracket = bracket;
}

} // namespace tavmere
