// Functions of the "var" tag that convert a text: between the Japanese character sets and UTF-8, numeric
// character references to UTF-8, URL coding, Base64 and the keyed digest of web requests. They take the
// parameter's bytes as they are, whatever character set the game uses.
#include "foundation/StringUtil.h"
#include "platform/Charset.h"
#include "tags/TagVar.h"

#include <cstdlib>

namespace tavmere
{

namespace
{

const char *const MSG_ENCODING_MISSING =
    "[var system=\"convert_encoding\"] 変換元文字コード(from)または変換先文字コード(to)の指定がありません。";
const char *const MSG_UNKNOWN_TARGET =
    "[var system=\"convert_encoding\"] 変換先文字コード(to)に未知の文字コードが指定されています。";
const char *const MSG_UNKNOWN_SOURCE =
    "[var system=\"convert_encoding\"] 変換元文字コード(from)に未知の文字コードが指定されています。";

// The encoding names of "from" and "to", compared exactly.
bool FindEncoding(const std::string &name, TEXT_ENCODING &encoding)
{
    static const struct
    {
        const char *name;
        TEXT_ENCODING encoding;
    } names[] = {
        {"sjis", TEXT_ENCODING::SHIFT_JIS},
        {"euc", TEXT_ENCODING::EUC_JP},
        {"jis", TEXT_ENCODING::ISO_2022_JP},
        {"utf8", TEXT_ENCODING::UTF8},
    };
    for (const auto &entry : names)
    {
        if (name == entry.name)
        {
            encoding = entry.encoding;
            return true;
        }
    }
    return false;
}

} // namespace

void VarConvertEncoding(CVarCall &call)
{
    if (!call.Has("from") || !call.Has("to"))
    {
        call.Fail(MSG_ENCODING_MISSING);
        return;
    }
    TEXT_ENCODING from = TEXT_ENCODING::SHIFT_JIS;
    TEXT_ENCODING to = TEXT_ENCODING::SHIFT_JIS;
    if (!FindEncoding(call.Get("from"), from))
    {
        call.Fail(MSG_UNKNOWN_SOURCE);
        return;
    }
    if (!FindEncoding(call.Get("to"), to) || to == from)
    {
        call.Fail(MSG_UNKNOWN_TARGET);
        return;
    }
    call.SetString(ConvertText(call.Get("source"), from, to));
}

void VarToUtf8(CVarCall &call)
{
    call.SetString(ConvertText(call.Get("source"), TEXT_ENCODING::SHIFT_JIS, TEXT_ENCODING::UTF8));
}

void VarToSjis(CVarCall &call)
{
    call.SetString(ConvertText(call.Get("source"), TEXT_ENCODING::UTF8, TEXT_ENCODING::SHIFT_JIS));
}

// "&#" decimal digits or "&#x" hexadecimal digits, read as strtoul reads them (blanks and a sign accepted,
// none gives 0), become the UTF-8 of the number's low 16 bits taken as one UTF-16 unit; the byte after the
// digits is dropped, whatever it is. Other bytes, named references included, are copied.
void VarCharacterReferenceToUtf8(CVarCall &call)
{
    const std::string &source = call.Get("source");
    std::string result;
    result.reserve(source.size());
    const char *p = source.c_str();
    while (*p != '\0')
    {
        if (p[0] != '&' || p[1] != '#')
        {
            result += *p++;
            continue;
        }
        p += 2;
        int base = 10;
        if (*p == 'x' || *p == 'X')
        {
            base = 16;
            ++p;
        }
        char *end = nullptr;
        const unsigned long number = std::strtoul(p, &end, base);
        const char unit[2] = {static_cast<char>(number & 0xFF), static_cast<char>((number >> 8) & 0xFF)};
        // A lone surrogate unit has no UTF-8 form of its own; the converter writes U+FFFD for it.
        result += ConvertText(std::string(unit, 2), TEXT_ENCODING::UTF16LE, TEXT_ENCODING::UTF8);
        p = end;
        if (*p == '\0')
        {
            break;
        }
        ++p;
    }
    call.SetString(result);
}

void VarUrlEncode(CVarCall &call)
{
    call.SetString(UrlEncode(call.Get("source")));
}

void VarUrlDecode(CVarCall &call)
{
    call.SetString(UrlDecode(call.Get("source")));
}

void VarBase64Encode(CVarCall &call)
{
    call.SetString(Base64Encode(call.Get("source")));
}

void VarHmacSha1Base64(CVarCall &call)
{
    call.SetString(HmacSha1Base64(call.Get("key"), call.Get("message")));
}

} // namespace tavmere
