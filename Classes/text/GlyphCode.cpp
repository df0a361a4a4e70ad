// Glyph codes to Unicode.
#include "text/GlyphCode.h"

#include "foundation/ByteOrder.h"
#include "foundation/StringUtil.h"
#include "platform/Charset.h"

#include <string>

namespace tavmere
{

// The code takes the lead byte in its high 8 bits and the trail byte in its low 8 bits, and it is
// turned back into those bytes before conversion. A code the caller cannot map gives U+FFFD rather
// than an error.
char32_t GlyphCodeToUnicode(uint16_t code, int charset)
{
    if (code < 0x80 || charset == CHARSET::UTF8)
        return code;
    if (charset != CHARSET::SJIS && charset != CHARSET::EUC)
        return 0xFFFD;
    std::string bytes;
    if (code > 0xFF)
        bytes += static_cast<char>(code >> 8);
    bytes += static_cast<char>(code & 0xFF);
    std::string units;
    // Two bytes of UTF-16LE mean exactly one unit from the Basic Multilingual Plane. A failed
    // conversion, no output, or a surrogate pair (four bytes) all give U+FFFD.
    if (!TryConvertText(bytes, GetCharsetEncoding(charset), TEXT_ENCODING::UTF16LE, units) || units.size() != 2)
        return 0xFFFD;
    return ReadLe16(reinterpret_cast<const uint8_t *>(units.data()));
}

} // namespace tavmere
