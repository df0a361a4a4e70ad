// The glyph renderer: font choice, glyph decoration and the process-wide glyph cache and atlas pages.
#include "text/CFontRenderer.h"

#include "foundation/ByteOrder.h"
#include "foundation/Log.h"
#include "graphics/ISurface.h"
#include "platform/Charset.h"
#include "text/CFont.h"

#include <boost/container_hash/hash.hpp>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace tavmere
{

namespace
{

using STYLE = CFontRenderer::STYLE;
using CClippedSurface = CFontRenderer::CClippedSurface;

// The cache, the atlas of each size class (size >> 3) and the bytes of pixel storage made so far; shared by all
// renderers, only ever growing.
struct CGlyphStore
{
    std::unordered_map<CFontRenderer::CGlyphKey, CClippedSurface, CFontRenderer::CGlyphKey::CHasher> cache;
    std::unordered_map<int, std::shared_ptr<CFontRenderer::CAtlas>> atlases;
    int64_t memory = 0;
};

CGlyphStore &Store()
{
    static CGlyphStore store;
    return store;
}

// The channels of a 0xRRGGBB colour in pixel byte order (B, G, R).
struct CColor
{
    uint8_t c[3];
    explicit CColor(uint32_t rgb)
        : c{static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16)}
    {}
};

void Put(uint8_t *pixel, const CColor &color, int alpha)
{
    pixel[0] = color.c[0];
    pixel[1] = color.c[1];
    pixel[2] = color.c[2];
    pixel[3] = static_cast<uint8_t>(alpha);
}

// One line (underline or strike-out) of a font: size rows from position, counted from the top of the cell.
struct CLine
{
    bool on = false;
    int position = 0;
    int size = 0;

    // Calls row(r) for each row shifted by offset, stopping at the first row outside the cell.
    template <class F> void ForRows(int offset, int cellHeight, F row) const
    {
        if (!on)
            return;
        for (int k = 0; k < size; ++k)
        {
            const int r = position + offset + k;
            if (r < 0 || r >= cellHeight)
                return;
            row(r);
        }
    }
};

// Draws one glyph into its cell. (px, py) are cell coordinates; everything written lies inside the cell.
class CGlyphPainter
{
public:
    CGlyphPainter(ISurface &page, const CRect &cell, const CFont::CGlyph &glyph, STYLE style)
        : m_page(page), m_left(cell.GetX()), m_top(cell.GetY()), m_width(cell.GetWidth()), m_height(cell.GetHeight()),
          m_glyph(glyph), m_shadow(HasFlag(style, STYLE::SHADOW)), m_outline(HasFlag(style, STYLE::OUTLINE)),
          m_mono(HasFlag(style, STYLE::MONO))
    {
        m_mainOffset = m_outline ? 1 : 0;
        m_shadowOffset = m_outline ? 3 : 1;
    }

    void SetLines(const CLine &underline, const CLine &strikeout)
    {
        m_lines[0] = underline;
        m_lines[1] = strikeout;
    }

    void Draw(uint32_t color, uint32_t shadowColor, uint32_t outlineColor)
    {
        if (m_mono)
            DrawMono(CColor(color), CColor(shadowColor), CColor(outlineColor));
        else
            DrawGrey(CColor(color), CColor(shadowColor), CColor(outlineColor));
    }

private:
    uint8_t *Pixel(int px, int py) { return m_page.GetLine(m_top + py) + (m_left + px) * 4; }

    const uint8_t *SourceRow(int i) const { return m_glyph.bits + static_cast<ptrdiff_t>(i) * m_glyph.pitch; }

    // Coverage of a grey or B, G, R, A source pixel: its last byte.
    int Coverage(int i, int j) const
    {
        const int bpp = m_glyph.bytesPerPixel;
        return SourceRow(i)[j * bpp + bpp - 1];
    }

    bool Bit(int i, int j) const { return (SourceRow(i)[j >> 3] & (0x80 >> (j & 7))) != 0; }

    template <class F> void ForSource(F pixel) const
    {
        for (int i = 0; i < m_glyph.h; ++i)
            for (int j = 0; j < m_glyph.w; ++j)
                pixel(i, j);
    }

    // Fills whole cell rows of every line with one colour, rows shifted by offset.
    void FillLines(int offset, const CColor &color)
    {
        for (const CLine &line : m_lines)
            line.ForRows(offset, m_height, [&](int r) {
                for (int px = 0; px < m_width; ++px)
                    Put(Pixel(px, r), color, 255);
            });
    }

    void DrawGrey(const CColor &color, const CColor &shadowColor, const CColor &outlineColor)
    {
        const int x = m_glyph.x;
        const int y = m_glyph.y;
        if (m_shadow)
        {
            const int s = m_shadowOffset;
            ForSource([&](int i, int j) {
                const int g = Coverage(i, j);
                uint8_t *p = Pixel(x + j + s, y + i + s);
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>(shadowColor.c[c] * g >> 8);
                p[3] = static_cast<uint8_t>(g);
            });
            FillLines(s, shadowColor);
        }
        if (m_outline)
            DrawGreyOutline(outlineColor);

        const int o = m_mainOffset;
        if (!m_shadow && !m_outline)
        {
            if (m_glyph.bytesPerPixel == 4)
            {
                for (int i = 0; i < m_glyph.h; ++i)
                    std::memcpy(Pixel(x, y + i), SourceRow(i), static_cast<size_t>(m_glyph.w) * 4);
            }
            else
            {
                ForSource([&](int i, int j) { Put(Pixel(x + j, y + i), color, Coverage(i, j)); });
            }
        }
        else
        {
            ForSource([&](int i, int j) { Composite(Pixel(x + j + o, y + i + o), i, j, color); });
        }
        FillLines(o, color);
    }

    // Lays the source pixel over what the shadow and outline left: coverage over the pixel's alpha, the colour
    // mixed in proportion and taken back out of the new alpha.
    void Composite(uint8_t *p, int i, int j, const CColor &color)
    {
        const int g = Coverage(i, j);
        const uint8_t *source = m_glyph.bytesPerPixel == 4 ? SourceRow(i) + j * 4 : color.c;
        const int alpha = g + ((255 - g) * p[3] >> 8);
        p[3] = static_cast<uint8_t>(alpha);
        if (alpha == 0)
            return;
        for (int c = 0; c < 3; ++c)
        {
            if (alpha == 255)
            {
                p[c] = source[c];
                continue;
            }
            const int mixed = (source[c] * g >> 8) + (p[c] * (255 - g) >> 8);
            const int value = static_cast<int>(mixed / (alpha / 255.0));
            p[c] = static_cast<uint8_t>(std::min(value, 255));
        }
    }

    void DrawGreyOutline(const CColor &outlineColor)
    {
        const int x = m_glyph.x;
        const int y = m_glyph.y;
        std::vector<uint8_t> mask(static_cast<size_t>(m_width) * m_height, 0);
        auto at = [&](int px, int py) -> uint8_t & { return mask[static_cast<size_t>(py) * m_width + px]; };
        ForSource([&](int i, int j) {
            const int g = Coverage(i, j);
            if (g == 0)
                return;
            ForNeighbours(x + j, y + i, [&](int px, int py) { at(px, py) = std::max<uint8_t>(at(px, py), g); });
        });
        for (const CLine &line : m_lines)
            line.ForRows(0, m_height, [&](int r) {
                std::fill_n(&at(0, r), m_width, 255);
                if (r + 2 < m_height)
                    std::fill_n(&at(0, r + 2), m_width, 255);
            });
        for (int py = 0; py < m_height; ++py)
        {
            for (int px = 0; px < m_width; ++px)
            {
                const int m = at(px, py);
                uint8_t *p = Pixel(px, py);
                for (int c = 0; c < 3; ++c)
                {
                    const int over = outlineColor.c[c] * m >> 8;
                    p[c] = static_cast<uint8_t>(m_shadow ? over + (p[c] * (255 - m) >> 8) : over);
                }
                p[3] = static_cast<uint8_t>(m_shadow ? m + ((255 - m) * p[3] >> 8) : m);
            }
        }
    }

    // The eight neighbours of the main position of the pixel whose unshifted position is (px, py).
    template <class F> static void ForNeighbours(int px, int py, F visit)
    {
        for (int dy = 0; dy < 3; ++dy)
            for (int dx = 0; dx < 3; ++dx)
                if (dx != 1 || dy != 1)
                    visit(px + dx, py + dy);
    }

    void DrawMono(const CColor &color, const CColor &shadowColor, const CColor &outlineColor)
    {
        const int x = m_glyph.x;
        const int y = m_glyph.y;
        if (m_shadow)
        {
            const int s = m_shadowOffset;
            ForSource([&](int i, int j) {
                if (Bit(i, j))
                    Put(Pixel(x + j + s, y + i + s), shadowColor, 255);
            });
            FillLines(s, shadowColor);
        }
        if (m_outline)
        {
            ForSource([&](int i, int j) {
                if (Bit(i, j))
                    ForNeighbours(x + j, y + i, [&](int px, int py) { Put(Pixel(px, py), outlineColor, 255); });
            });
            for (const CLine &line : m_lines)
                line.ForRows(0, m_height, [&](int r) {
                    for (int row : {r, r + 2})
                        if (row < m_height)
                            for (int px = 0; px < m_width; ++px)
                                Put(Pixel(px, row), outlineColor, 255);
                });
        }
        const int o = m_mainOffset;
        ForSource([&](int i, int j) {
            if (Bit(i, j))
                Put(Pixel(x + j + o, y + i + o), color, 255);
        });
        FillLines(o, color);
    }

    ISurface &m_page;
    int m_left;
    int m_top;
    int m_width;
    int m_height;
    const CFont::CGlyph &m_glyph;
    bool m_shadow;
    bool m_outline;
    bool m_mono;
    int m_mainOffset = 0;
    int m_shadowOffset = 1;
    CLine m_lines[2];
};

bool IsSpace(uint16_t code, int charset)
{
    return code == 0x20 || code == 0x3000 || (code == 0x8140 && charset == CHARSET::SJIS);
}

// Keeps a glyph from a font inside its own cell whatever the font reports, so that drawing never leaves it.
void Sanitize(CFont::CGlyph &glyph, bool mono)
{
    const bool readable = mono || glyph.bytesPerPixel == 1 || glyph.bytesPerPixel == 4;
    if (!glyph.bits || !readable || glyph.w <= 0 || glyph.h <= 0 || glyph.pitch <= 0)
    {
        glyph.w = glyph.h = 0;
    }
    glyph.x = std::max(glyph.x, 0);
    glyph.y = std::max(glyph.y, 0);
    // In 64 bits and capped, so that absurd metrics end up as a cell too large to draw instead of wrapping.
    const int64_t cap = CFontRenderer::MAX_CELL_SIDE + 1;
    glyph.advance = int(std::min<int64_t>(std::max<int64_t>({glyph.advance, int64_t(glyph.x) + glyph.w, 0}), cap));
    glyph.height = int(std::min<int64_t>(std::max<int64_t>({glyph.height, int64_t(glyph.y) + glyph.h, 0}), cap));
}

} // namespace

void CFontRenderer::CGlyphKey::SetFace(const std::string &face)
{
    m_face = face;
    m_faceHash = boost::hash<std::string>()(face);
}

bool CFontRenderer::CGlyphKey::operator==(const CGlyphKey &other) const
{
    return m_styleSizeCode == other.m_styleSizeCode && m_color == other.m_color &&
           m_shadowColor == other.m_shadowColor && m_outlineColor == other.m_outlineColor && m_face == other.m_face;
}

size_t CFontRenderer::CGlyphKey::Hash() const
{
    // hash_combine of a size_t hashes it as itself, so combining the face's stored hash equals combining the face.
    size_t seed = 0;
    boost::hash_combine(seed, m_faceHash);
    boost::hash_combine(seed, m_color);
    boost::hash_combine(seed, m_shadowColor);
    boost::hash_combine(seed, m_outlineColor);
    boost::hash_combine(seed, m_styleSizeCode);
    return seed;
}

CFontRenderer::CAtlas::CAtlas(std::shared_ptr<ISurfaceFactory> surfaceFactory, int width, int height)
    : m_surfaceFactory(std::move(surfaceFactory)), m_width(width), m_height(height)
{
    StartPage();
}

void CFontRenderer::CAtlas::StartPage()
{
    m_surface = m_surfaceFactory->Create();
    // Glyphs go to cells nobody uses yet and a cell is never painted again.
    m_surface->SetAppendOnly();
    m_surface->Init(m_width, m_height, ISurface::BITS_32, 0);
    m_clearedRows = 0;
    Store().memory += int64_t(m_width) * m_height * 4;
}

void CFontRenderer::CAtlas::ClearRowsTo(int row)
{
    row = std::min(row, m_height);
    if (row <= m_clearedRows)
        return;
    m_surface->Lock();
    for (int y = m_clearedRows; y < row; ++y)
    {
        if (uint8_t *line = m_surface->GetLine(y))
            std::memset(line, 0, size_t(m_width) * 4);
    }
    m_surface->Unlock();
    m_clearedRows = row;
}

CFontRenderer::CClippedSurface CFontRenderer::CAtlas::Allocate(int w, int h)
{
    if (m_cursorX + w > m_width)
    {
        m_cursorX = 0;
        m_cursorY += m_shelfHeight + 1;
        m_shelfHeight = 0;
    }
    if (m_cursorY + h > m_height)
    {
        m_surface->Retire();
        m_cursorX = 0;
        m_cursorY = 0;
        StartPage();
    }
    m_shelfHeight = std::max(m_shelfHeight, h);
    // The cell and the gap below it.
    ClearRowsTo(m_cursorY + h + 1);
    CClippedSurface cell(m_surface, CRect(m_cursorX, m_cursorY, w, h, true));
    m_cursorX += w + 1;
    return cell;
}

CFontRenderer::CFontRenderer(std::vector<std::shared_ptr<CFont>> fonts, std::shared_ptr<ISurfaceFactory> surfaceFactory)
    : m_fonts(std::move(fonts)), m_surfaceFactory(std::move(surfaceFactory))
{
    m_key.SetFace("");
}

CFontRenderer::~CFontRenderer() = default;

void CFontRenderer::SetCharset(int charset)
{
    m_charset = charset;
    // Face names are read in the character set: what made a face before may not make it now.
    m_madeBy.clear();
    for (const auto &font : m_fonts)
        if (font)
            font->SetCharset(charset);
}

bool CFontRenderer::IsBold() const
{
    return HasFlag(m_style, STYLE::BOLD);
}

bool CFontRenderer::IsItalic() const
{
    return HasFlag(m_style, STYLE::ITALIC);
}

bool CFontRenderer::IsUnderline() const
{
    return HasFlag(m_style, STYLE::UNDERLINE);
}

bool CFontRenderer::IsStrikeout() const
{
    return HasFlag(m_style, STYLE::STRIKEOUT);
}

bool CFontRenderer::SetFont(const std::string &face, int gdiCharset, uint8_t size, bool bold, bool italic,
                            bool underline, bool strikeout, bool mono)
{
    m_key.SetFace(face);
    m_size = size;
    SetFlag(m_style, STYLE::BOLD, bold);
    SetFlag(m_style, STYLE::ITALIC, italic);
    SetFlag(m_style, STYLE::UNDERLINE, underline);
    SetFlag(m_style, STYLE::STRIKEOUT, strikeout);
    SetFlag(m_style, STYLE::MONO, mono);
    // Message text switches between its text and ruby faces for every ruby word: the fonts before the one that
    // made this face are known to refuse it, and asking them again would look for missing files each time.
    const CFaceRequest request{face, gdiCharset, size, bold, italic, mono};
    auto known = m_madeBy.find(request);
    if (known != m_madeBy.end())
    {
        const std::shared_ptr<CFont> &font = m_fonts[known->second];
        if (font && !font->Create(face, gdiCharset, size, bold, italic, mono))
        {
            m_currentFont = font;
            return false;
        }
        m_madeBy.erase(known);
    }
    for (size_t i = 0; i < m_fonts.size(); ++i)
    {
        const std::shared_ptr<CFont> &font = m_fonts[i];
        if (font && !font->Create(face, gdiCharset, size, bold, italic, mono))
        {
            if (m_madeBy.size() >= MAX_REMEMBERED_FACES)
                m_madeBy.clear();
            m_madeBy[request] = i;
            m_currentFont = font;
            return false;
        }
    }
    return true;
}

void CFontRenderer::SetShadow(bool on)
{
    SetFlag(m_style, STYLE::SHADOW, on);
}

void CFontRenderer::SetOutline(bool on)
{
    SetFlag(m_style, STYLE::OUTLINE, on);
}

uint16_t CFontRenderer::GetCode(const char *text) const
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    switch (m_charset)
    {
    case CHARSET::SJIS:
    case CHARSET::EUC:
        if (IsLeadByte(bytes[0], nullptr, m_charset))
            return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
        return bytes[0];
    case CHARSET::UTF8:
    {
        // The character alone converts as the rest of the text would: conversion never looks ahead.
        const std::string character(text, CharLength(text, 0, CHARSET::UTF8));
        const std::string units = ConvertText(character, TEXT_ENCODING::UTF8, TEXT_ENCODING::UTF16LE);
        if (units.size() < 2)
            return 0;
        return ReadLe16(reinterpret_cast<const uint8_t *>(units.data()));
    }
    default:
        return 0;
    }
}

CFontRenderer::CClippedSurface CFontRenderer::MakeCell(int width, int height)
{
    CGlyphStore &store = Store();
    if (width > PAGE_SIZE || height > PAGE_SIZE)
    {
        // A cell no page can hold gets a surface of its own, sized to it.
        std::shared_ptr<ISurface> surface = m_surfaceFactory->Create();
        if (surface->Init(width, height, ISurface::BITS_32, 0))
            return {};
        surface->SetAppendOnly();
        surface->Lock();
        surface->Clear();
        surface->Unlock();
        store.memory += int64_t(width) * height * 4;
        return CClippedSurface(surface, CRect(0, 0, width, height, true));
    }
    std::shared_ptr<CAtlas> &atlas = store.atlases[m_size >> 3];
    if (!atlas)
        atlas = std::make_shared<CAtlas>(m_surfaceFactory, PAGE_SIZE, PAGE_SIZE);
    return atlas->Allocate(width, height);
}

CFontRenderer::CClippedSurface CFontRenderer::RenderGlyph(uint16_t code, uint32_t color, uint32_t shadowColor,
                                                          uint32_t outlineColor)
{
    if (!m_currentFont || code == 0)
        return {};
    m_key.m_color = color;
    m_key.m_shadowColor = shadowColor;
    m_key.m_outlineColor = outlineColor;
    m_key.m_styleSizeCode = uint32_t(FlagBits(m_style)) << 24 | uint32_t(m_size) << 16 | code;
    CGlyphStore &store = Store();
    auto found = store.cache.find(m_key);
    if (found != store.cache.end())
        return found->second;

    CFont::CGlyph glyph;
    if (m_currentFont->GetGlyph(code, glyph))
        return {};
    Sanitize(glyph, HasFlag(m_style, STYLE::MONO));
    CLine underline{IsUnderline() && m_currentFont->GetUnderlineSize() > 0, m_currentFont->GetUnderlinePosition(),
                    m_currentFont->GetUnderlineSize()};
    CLine strikeout{IsStrikeout() && m_currentFont->GetStrikeoutSize() > 0, m_currentFont->GetStrikeoutPosition(),
                    m_currentFont->GetStrikeoutSize()};

    const bool shadow = HasFlag(m_style, STYLE::SHADOW);
    const bool outline = HasFlag(m_style, STYLE::OUTLINE);
    const int extra = (shadow ? 1 : 0) + (outline ? 2 : 0);
    if (glyph.advance + extra > MAX_CELL_SIDE || glyph.height + extra > MAX_CELL_SIDE)
    {
        Log(LOG_WARNING, "glyph 0x%04X of %s refused: its cell of %d x %d pixels is larger than %d a side", code,
            m_key.m_face.c_str(), glyph.advance + extra, glyph.height + extra, MAX_CELL_SIDE);
        return {};
    }
    CClippedSurface cell = MakeCell(glyph.advance + extra, glyph.height + extra);
    if (cell.IsEmpty())
        return {};
    // The GPU renderer's surfaces show their pixels only while they are locked.
    cell.m_surface->Lock();
    const bool writable = cell.m_surface->GetLine(0) != nullptr;
    if (writable && (!IsSpace(code, m_charset) || underline.on || strikeout.on))
    {
        CGlyphPainter painter(*cell.m_surface, cell.m_rect, glyph, m_style);
        painter.SetLines(underline, strikeout);
        painter.Draw(color, shadowColor, outlineColor);
    }
    cell.m_surface->Unlock();
    if (!writable)
        return {};
    store.cache.emplace(m_key, cell);
    return cell;
}

int64_t CFontRenderer::GetGlyphMemory()
{
    return Store().memory;
}

void CFontRenderer::ResetGlyphCache()
{
    CGlyphStore &store = Store();
    store.cache.clear();
    store.atlases.clear();
    store.memory = 0;
}

} // namespace tavmere
