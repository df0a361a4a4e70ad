// Glyphs of the controls' fonts, drawn by the font the maker gives (the system's installed fonts by default).
#include "win32/widgets/CWidgetFont.h"

#include "foundation/StringUtil.h"
#include "text/CSystemFont.h"
#include "win32/widgets/CWidgetCanvas.h"

#include <algorithm>

namespace tavmere
{
namespace
{

// 128: a face that covers Japanese is preferred where the name is not installed.
constexpr int kShiftJisCharset = 128;
constexpr char32_t kReplacement = 0xFFFD;

CWidgetFont::FontMaker &Maker()
{
    static CWidgetFont::FontMaker maker;
    return maker;
}

} // namespace

CWidgetFont::CWidgetFont(const std::string &face, int height, bool bold)
    : m_face(face), m_height(std::clamp(height, 1, 255)), m_bold(bold)
{}

CWidgetFont::~CWidgetFont() = default;

CWidgetFont &CWidgetFont::GetDefault()
{
    static CWidgetFont font("MS UI Gothic", 16);
    return font;
}

void CWidgetFont::SetFontMaker(FontMaker maker)
{
    Maker() = std::move(maker);
}

const CWidgetFont::CGlyphImage &CWidgetFont::Glyph(char32_t c)
{
    // Glyph codes are 16 bits: a character past the first plane is drawn as the replacement character.
    if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF))
    {
        c = kReplacement;
    }
    auto found = m_glyphs.find(c);
    if (found != m_glyphs.end())
    {
        return found->second;
    }
    if (!m_created)
    {
        m_created = true;
        m_font = Maker() ? Maker()() : std::make_unique<CSystemFont>();
        if (m_font)
        {
            // The face name is UTF-8, and so are the codes asked for.
            m_font->SetCharset(CHARSET::UTF8);
            if (m_font->Create(m_face, kShiftJisCharset, static_cast<uint8_t>(m_height), m_bold, false, false))
            {
                m_font.reset();
            }
        }
    }
    CGlyphImage image;
    CFont::CGlyph glyph;
    if (m_font && !m_font->GetGlyph(static_cast<uint16_t>(c), glyph))
    {
        image.advance = glyph.advance;
        if (glyph.bits != nullptr && glyph.bytesPerPixel == 1 && glyph.w > 0 && glyph.h > 0)
        {
            image.x = glyph.x;
            image.y = glyph.y;
            image.w = glyph.w;
            image.h = glyph.h;
            image.coverage.resize(static_cast<size_t>(glyph.w) * static_cast<size_t>(glyph.h));
            for (int row = 0; row < glyph.h; ++row)
            {
                std::copy_n(glyph.bits + static_cast<ptrdiff_t>(row) * glyph.pitch, glyph.w,
                            image.coverage.begin() + static_cast<ptrdiff_t>(row) * glyph.w);
            }
        }
    }
    else
    {
        image.missing = true;
        image.advance = std::max(m_height / 2, 2);
    }
    return m_glyphs.emplace(c, std::move(image)).first->second;
}

int CWidgetFont::GetAdvance(char32_t c)
{
    return Glyph(c).advance;
}

int CWidgetFont::Measure(const std::u32string &text)
{
    int width = 0;
    for (char32_t c : text)
    {
        width += GetAdvance(c);
    }
    return width;
}

int CWidgetFont::DrawChar(CWidgetCanvas &canvas, char32_t c, int x, int y, uint32_t rgb)
{
    const CGlyphImage &image = Glyph(c);
    if (image.missing)
    {
        // A box tells the player that a character is there.
        const int inset = std::max(m_height / 8, 1);
        canvas.FrameRect(platform::RECT{x + 1, y + inset, x + image.advance - 1, y + m_height - inset}, rgb);
    }
    else if (!image.coverage.empty())
    {
        canvas.BlendCoverage(image.coverage.data(), image.w, x + image.x, y + image.y, image.w, image.h, rgb);
    }
    return image.advance;
}

int CWidgetFont::DrawText(CWidgetCanvas &canvas, const std::u32string &text, int x, int y, uint32_t rgb)
{
    for (char32_t c : text)
    {
        x += DrawChar(canvas, c, x, y, rgb);
    }
    return x;
}

} // namespace tavmere
