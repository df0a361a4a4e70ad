// Script values: lazy conversion between the integer and the text form.
#include "script/CVariant.h"

#include "foundation/StringUtil.h"

namespace tavmere
{

namespace
{

bool IsHexDigit(unsigned char c)
{
    return DigitValue(c) < 16;
}

} // namespace

int32_t CVariant::TextToInt(const char *text)
{
    uint32_t value;
    // text[1] is read only after text[0] was '0', so a one-byte "0" reads just its terminator.
    // "0x1F" gives 31; "0xFFFFFFFF" becomes -1 in the cast.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        value = ReadUnsigned32(text + 2, 16);
    else
        value = ReadUnsigned32(text, 10);
    return static_cast<int32_t>(value);
}

const std::string &CVariant::GetString()
{
    // Only the integer form uses the cache; a text value returns m_text as it is.
    if (!m_isString && !m_cacheValid)
    {
        m_text = std::to_string(m_int);
        m_cacheValid = true;
    }
    return m_text;
}

// Same result as GetString, but the decimal text is built anew each call and nothing is stored.
std::string CVariant::ToText() const
{
    if (m_isString || m_cacheValid)
        return m_text;
    return std::to_string(m_int);
}

int32_t CVariant::GetInt()
{
    // For a text value, m_cacheValid means m_int already holds the parsed text.
    if (m_isString && !m_cacheValid)
    {
        m_int = TextToInt(m_text.c_str());
        m_cacheValid = true;
    }
    return m_int;
}

void CVariant::SetString(const std::string &text)
{
    m_text = text;
    m_isString = true;
    m_cacheValid = false;
}

void CVariant::Append(const std::string &tail)
{
    // An integer first writes its decimal text into m_text: 12 with "ab" appended becomes "12ab".
    if (!m_isString)
    {
        GetString();
        m_isString = true;
    }
    m_text += tail;
    // Clearing the flag makes the next GetInt parse the grown text.
    m_cacheValid = false;
}

void CVariant::SetString(std::string &&text)
{
    m_text = std::move(text);
    m_isString = true;
    m_cacheValid = false;
}

void CVariant::SetInt(int32_t value)
{
    m_int = value;
    m_isString = false;
    m_cacheValid = false;
}

bool CVariant::IsString() const
{
    return m_isString;
}

bool CVariant::IsNumber() const
{
    if (!m_isString)
        return true;
    const std::string &t = m_text;
    if (t.empty())
        return false;
    size_t i = 0;
    // The hex form allows no sign: "-0x10" fails on the 'x' in the decimal loop.
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
    {
        for (i = 2; i < t.size(); ++i)
            if (!IsHexDigit(static_cast<unsigned char>(t[i])))
                return false;
        return true;
    }
    if (t[0] == '-')
        i = 1;
    for (; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '9')
            return false;
    return true;
}

bool CVariant::EqualsInt(int32_t value)
{
    // A text that is no number never matches, even where GetInt would read it as 0: "abc" does not
    // equal 0.
    return IsNumber() && GetInt() == value;
}

} // namespace tavmere
