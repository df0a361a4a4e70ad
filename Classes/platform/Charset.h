// Conversion between the character sets a game's text can be in (Shift_JIS, EUC-JP, UTF-8) and the ones
// the host speaks (UTF-8 for files, console and windows; UTF-16LE where a library wants it).
#pragma once

#include <string>
#include <vector>

namespace tavmere
{

// Shift_JIS is always Microsoft's code page 932 (the table games were written against): it keeps 0x5C as
// the backslash and 0x7E as the tilde and has the NEC and IBM extension rows.
enum class TEXT_ENCODING
{
    SHIFT_JIS,
    EUC_JP,
    UTF8,
    UTF16LE,     // no byte-order mark
    ISO_2022_JP, // 7-bit JIS with escape sequences; a converted text ends back in ASCII
};

// The iconv name of the encoding ("CP932", "EUC-JP", "UTF-8", "UTF-16LE", "ISO-2022-JP").
const char *GetEncodingName(TEXT_ENCODING encoding);

// The encoding of a CHARSET value (0 Shift_JIS, 1 EUC-JP, 2 UTF-8); any other value means Shift_JIS.
TEXT_ENCODING GetCharsetEncoding(int charset);

// Converts the whole text (NUL bytes included). Never fails: each byte sequence that is invalid in the
// source, cut off at the end, or has no equivalent in the target becomes one replacement character:
// U+FFFD for UTF-8 and UTF-16LE targets, "?" for Shift_JIS and EUC-JP targets.
std::string ConvertText(const std::string &text, TEXT_ENCODING from, TEXT_ENCODING to);

// Strict form: true and the converted text in out when every character converts; false and an empty out
// otherwise.
bool TryConvertText(const std::string &text, TEXT_ENCODING from, TEXT_ENCODING to, std::string &out);

// Game text in the given CHARSET to and from UTF-8, with replacement as ConvertText.
std::string CharsetToUtf8(const std::string &text, int charset);
std::string Utf8ToCharset(const std::string &text, int charset);

// The code points of a UTF-8 text. A byte that starts no well-formed sequence (overlong forms, surrogates and
// values past U+10FFFF included) is skipped alone.
std::vector<char32_t> DecodeUtf8(const std::string &text);
// Appends a code point as UTF-8 (one to four bytes); a surrogate or a value past U+10FFFF appends nothing.
void AppendUtf8(std::string &out, char32_t c);

} // namespace tavmere
