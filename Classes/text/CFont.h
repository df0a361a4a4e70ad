// The font interface of the glyph renderer: a face at a pixel size that hands out glyph bitmaps in the
// character set of the text, and the rows of its underline and strike-out.
#pragma once

#include "foundation/StringUtil.h"

#include <cstdint>
#include <string>

namespace tavmere
{

class CFont
{
public:
    // One glyph as a font delivers it. The bitmap (owned by the font, valid until its next GetGlyph or
    // Create) lies inside the cell: advance >= x + w and height >= y + h.
    struct CGlyph
    {
        // Null for a glyph without image (spaces).
        const uint8_t *bits = nullptr;
        // Width of the cell (the pen advance) and its height.
        int advance = 0;
        int height = 0;
        // Where the bitmap's top-left pixel goes inside the cell.
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
        // 1 for grey (the byte is the coverage) and 1-bit bitmaps, 4 for B, G, R, A; 0 without image.
        int bytesPerPixel = 0;
        // Bytes from one bitmap row to the next.
        int pitch = 0;
    };

    CFont() = default;
    virtual ~CFont() = default;
    CFont(const CFont &) = delete;
    CFont &operator=(const CFont &) = delete;

    // Makes the face at a pixel height; true on failure. gdiCharset is a Windows character-set number (128 for
    // Shift_JIS text); mono asks for 1-bit bitmaps.
    virtual bool Create(const std::string &face, int gdiCharset, uint8_t size, bool bold, bool italic, bool mono) = 0;
    // The glyph of a 16-bit code of the font's character set; true when the font has none.
    virtual bool GetGlyph(uint16_t code, CGlyph &glyph) = 0;

    // Line rows count from the top of the cell; a size of 0 draws no line.
    virtual uint8_t GetSize() const { return m_size; }
    virtual int GetStrikeoutSize() const { return m_strikeoutSize; }
    virtual int GetStrikeoutPosition() const { return m_strikeoutPosition; }
    virtual int GetUnderlineSize() const { return m_underlineSize; }
    virtual int GetUnderlinePosition() const { return m_underlinePosition; }

    // The character set codes are given in (a CHARSET value); the renderer forwards its own.
    void SetCharset(int charset) { m_charset = charset; }
    int GetCharset() const { return m_charset; }

protected:
    uint8_t m_size = 0;
    int m_strikeoutSize = 0;
    int m_strikeoutPosition = 0;
    int m_underlineSize = 0;
    int m_underlinePosition = 0;
    int m_charset = CHARSET::SJIS;
};

} // namespace tavmere
