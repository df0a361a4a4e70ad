// Glyph codes as fonts receive them: 16 bits, lead byte << 8 | trail byte (or the single byte) for Shift_JIS and
// EUC-JP text, a UTF-16 unit for UTF-8 text. Fonts that look glyphs up by Unicode convert them here.
#pragma once

#include <cstdint>

namespace tavmere
{

// The Unicode character of a glyph code of the given CHARSET: bytes below 0x80 stand for themselves; Shift_JIS
// codes convert through code page 932 (half-width katakana included), EUC-JP codes through EUC-JP; UTF-8 codes
// are UTF-16 units already and come back unchanged (a lone surrogate included). A code that is no character of
// its set gives U+FFFD.
char32_t GlyphCodeToUnicode(uint16_t code, int charset);

} // namespace tavmere
