// The ini reader: a byte-wise state machine over the whole text.
#include "foundation/CIni.h"

#include "foundation/StringUtil.h"

namespace tavmere
{

namespace
{

// LINE_START holds until the first significant byte of a line. The reader then stays in SECTION,
// KEY, VALUE or COMMENT until that state's end byte sends it back.
enum class State
{
    LINE_START,
    SECTION,
    KEY,
    VALUE,
    COMMENT,
};

} // namespace

void CIni::Parse(const char *text)
{
    m_sections.clear();
    std::string section;
    std::string key;
    std::string value;
    KeyMap keys;
    State state = State::LINE_START;

    // Files the pending keys under the current section name, replacing an earlier block of that
    // name. The first call stores the keys above any "[" under the name "", so that section exists
    // after every parse.
    auto storeMap = [&]() {
        m_sections[section] = std::move(keys);
        keys.clear();
    };
    // A key repeated within one block keeps its later value.
    auto setPair = [&]() {
        keys[Trim(key)] = Trim(value);
        key.clear();
        value.clear();
    };

    const char *p = text;
    while (*p != '\0')
    {
        const char c = *p;
        int trail = 0;
        // Multibyte characters are handled before the single-byte switch, so none of their bytes
        // is ever taken as "[", "=", ";", a backslash or a line end.
        if (IsLeadByte(static_cast<unsigned char>(c), &trail, m_charset))
        {
            // The whole character goes to the current text (a comment drops it). A character cut off by
            // the end of the text ends the parse there.
            const char *start = p++;
            for (; trail > 0 && *p != '\0'; --trail)
                ++p;
            std::string *target = nullptr;
            switch (state)
            {
            case State::LINE_START:
                // A multibyte character that opens a line starts a key, as any other non-blank
                // byte would.
                state = State::KEY;
                target = &key;
                break;
            case State::KEY:
                target = &key;
                break;
            case State::SECTION:
                target = &section;
                break;
            case State::VALUE:
                target = &value;
                break;
            case State::COMMENT:
                break;
            }
            if (target)
                target->append(start, static_cast<size_t>(p - start));
            // Trail bytes left over mean the text ended inside the character; the partial bytes
            // are kept and the parse stops.
            if (trail > 0)
                break;
            continue;
        }
        ++p;
        switch (state)
        {
        case State::LINE_START:
            if (c == '[')
            {
                // The keys gathered so far belong to the previous section, so they are stored
                // before the name is cleared.
                storeMap();
                section.clear();
                state = State::SECTION;
            }
            else if (c == ';')
            {
                state = State::COMMENT;
            }
            else if (!IsBlank(c))
            {
                key.push_back(c);
                state = State::KEY;
            }
            break;
        case State::SECTION:
        case State::KEY:
        {
            // Section names and keys share the escape handling; target picks which one collects
            // the byte.
            std::string &target = state == State::SECTION ? section : key;
            if (state == State::SECTION && c == ']')
            {
                // The rest of the header line is read from LINE_START, so "[a] x=1" gives key "x"
                // in section "a".
                state = State::LINE_START;
            }
            else if (state == State::KEY && c == '=')
            {
                state = State::VALUE;
            }
            else if (c == '\\')
            {
                // The escaped character is taken whole: a double-byte character's trail byte is never
                // read as "]", "=" or another backslash. A backslash at the very end is dropped.
                if (*p != '\0')
                {
                    // Takes the whole character after the backslash, whether it is one byte or
                    // two.
                    const size_t length = CharLength(p, 0, m_charset);
                    target.append(p, length);
                    p += length;
                }
            }
            else if (c != '\r')
            {
                // A newline in KEY state becomes part of the key; this is how a line without "="
                // runs on into the next.
                target.push_back(c);
            }
            break;
        }
        case State::VALUE:
            // A value ends only at LF and CR is dropped, so CRLF text gives the same values as LF
            // text.
            if (c == '\n')
            {
                setPair();
                state = State::LINE_START;
            }
            else if (c != '\r')
            {
                value.push_back(c);
            }
            break;
        case State::COMMENT:
            if (c == '\n')
                state = State::LINE_START;
            break;
        }
    }
    // Text with no final newline still stores its last pair; a key with no "=" at the very end is
    // stored with an empty value.
    if (!key.empty())
        setPair();
    storeMap();
}

std::string CIni::Trim(const std::string &text) const
{
    size_t begin = 0;
    while (begin < text.size() && IsBlank(text[begin]))
        ++begin;
    // Walk forward by characters so that a trail byte equal to a blank is never cut.
    size_t end = begin;
    size_t pos = begin;
    while (pos < text.size())
    {
        // Lead bytes are never blanks, so a whole multibyte character always counts.
        const size_t length = CharLength(text, pos, m_charset);
        // end moves past each non-blank character. For "  ab  ", begin is 2 and end is 4, giving
        // "ab"; an all-blank text gives an empty result.
        if (!IsBlank(text[pos]))
            end = pos + length;
        pos += length;
    }
    return text.substr(begin, end - begin);
}

const std::string *CIni::Find(const std::string &section, const std::string &key) const
{
    auto s = m_sections.find(section);
    if (s == m_sections.end())
        return nullptr;
    auto k = s->second.find(key);
    return k == s->second.end() ? nullptr : &k->second;
}

std::string CIni::GetString(const std::string &section, const std::string &key) const
{
    const std::string *value = Find(section, key);
    return value ? *value : std::string();
}

std::string CIni::GetString(const std::string &section, const std::string &key, const std::string &defaultValue) const
{
    const std::string *value = Find(section, key);
    return value ? *value : defaultValue;
}

int CIni::GetInt(const std::string &section, const std::string &key) const
{
    const std::string *value = Find(section, key);
    // An empty value counts as absent and gives 0.
    return value && !value->empty() ? DecimalToInt(*value) : 0;
}

int CIni::GetInt(const std::string &section, const std::string &key, int defaultValue) const
{
    const std::string *value = Find(section, key);
    return value && !value->empty() ? DecimalToInt(*value) : defaultValue;
}

bool CIni::GetBool(const std::string &section, const std::string &key) const
{
    return GetBool(section, key, false);
}

bool CIni::GetBool(const std::string &section, const std::string &key, bool defaultValue) const
{
    const std::string *value = Find(section, key);
    // An empty value gives the default; "0" gives false and "2" gives true, while "yes" reads as 0
    // and so gives false.
    return value && !value->empty() ? DecimalToInt(*value) != 0 : defaultValue;
}

} // namespace tavmere
