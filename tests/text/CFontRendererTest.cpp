/*
 * Tests CFontRenderer, which asks a list of font backends for a face and draws glyph cells with
 * shadow, outline, underline and strikeout. Cells are cached in a glyph cache that every renderer
 * shares, keyed by face, style with size, colours and code, and are packed into shelf atlas pages
 * made by an ISurfaceFactory. The fake surfaces count retired pages, hide their pixels unless
 * locked, or start with every byte set. These let the tests see page creation, lock use and which
 * rows get cleared. The fixture resets the shared cache before and after each test, because the
 * cache and its glyph memory total outlive any one renderer. Other tests cover charset decoding,
 * font fallback and the key hash.
 */
#include "text/CFontRenderer.h"

#include "FontTestSupport.h"
#include "foundation/CPoint.h"
#include "graphics/CSurface.h"
#include "support/LogCapture.h"
#include "text/CFont.h"

#include <boost/container_hash/hash.hpp>
#include <gtest/gtest.h>

#include <cstring>

#include <map>
#include <memory>
#include <vector>

using namespace tavmere;
using tavmere::testing::CFakeFont;
using tavmere::testing::LogCapture;

namespace
{

// Software surfaces that count the pages retired.
class CCountingSurface : public CSurface
{
public:
    // The counter belongs to the factory, so each page it made adds to one total when retired.
    explicit CCountingSurface(int *retired) : m_retired(retired) {}
    // Called when the atlas gives up a page; AtlasStartsANewPageWhenACellDoesNotFitBelow expects
    // one call per full page.
    void Retire() override { ++*m_retired; }

private:
    int *m_retired;
};

class CCountingFactory : public ISurfaceFactory
{
public:
    std::shared_ptr<ISurface> Create() override
    {
        ++made;
        // made counts pages and separate surfaces alike, so a test can tell whether any surface
        // was created at all.
        return std::make_shared<CCountingSurface>(&retired);
    }
    int made = 0;
    int retired = 0;
};

// Surfaces like the GPU renderer's: their pixels can be reached only while they are locked.
class CLockedOnlySurface : public CSurface
{
public:
    void Lock() override { ++m_locks; }
    void Unlock() override { --m_locks; }
    // While unlocked there are no pixel rows, so a renderer that wrote without Lock would find no
    // rows to write.
    uint8_t *GetLine(int y) override { return m_locks > 0 ? CSurface::GetLine(y) : nullptr; }

private:
    int m_locks = 0;
};

class CLockedOnlyFactory : public ISurfaceFactory
{
public:
    std::shared_ptr<ISurface> Create() override { return std::make_shared<CLockedOnlySurface>(); }
};

// The top bytes are zero, so the alpha in each expected pixel comes from the glyph's coverage, not
// from the colour.
constexpr uint32_t kColor = 0x00FF80, kShadow = 0x804020, kOutline = 0x102030;

std::vector<uint32_t> CellPixels(const CFontRenderer::CClippedSurface &cell)
{
    std::vector<uint32_t> pixels;
    // Reads row by row only inside the cell's rect, since the cell may be one region of a shared
    // atlas page. The result has width times height entries.
    for (int py = 0; py < cell.m_rect.GetHeight(); ++py)
        for (int px = 0; px < cell.m_rect.GetWidth(); ++px)
            pixels.push_back(cell.m_surface->GetPixel(CPoint(cell.m_rect.GetX() + px, cell.m_rect.GetY() + py)));
    return pixels;
}

class CFontRendererTest : public ::testing::Test
{
protected:
    // The cache is shared across renderers, so without this reset a cell cached by one test would
    // be found by the next.
    void SetUp() override { CFontRenderer::ResetGlyphCache(); }
    void TearDown() override { CFontRenderer::ResetGlyphCache(); }

    std::shared_ptr<CFakeFont> font = std::make_shared<CFakeFont>();
    std::shared_ptr<CCountingFactory> factory = std::make_shared<CCountingFactory>();
    // Every test's renderer starts with one fake font and a counting factory.
    CFontRenderer renderer{{font}, factory};

    void Select(bool underline = false, bool strikeout = false, bool mono = false, uint8_t size = 24)
    {
        // The arguments are face, charset 128, size, bold, italic, underline, strikeout and mono.
        // SetFont returns false when a font accepted and true when every font refused.
        ASSERT_FALSE(renderer.SetFont("fake", 128, size, false, false, underline, strikeout, mono));
    }
};

} // namespace

// Expected cells from glyph_reference.py beside this file.
namespace
{
// clang-format off
const std::vector<uint32_t> kGreyPlain = {
    0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0xFF00FF80, 0x8000FF80, 0x00000000,
    0x00000000, 0x0000FF80, 0x4000FF80, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000,
};
const std::vector<uint32_t> kGreyShadow = {
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0xFF00FF80, 0x8000FD7F, 0x00000000, 0x00000000,
    0x00000000, 0x00000000, 0xFE5E6E37, 0x80402010, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x40201008, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
};
const std::vector<uint32_t> kGreyOutline = {
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0xFF0F1F2F, 0xFF0F1F2F, 0xFF0F1F2F, 0x80081018, 0x00000000,
    0x00000000, 0xFF0F1F2F, 0xFF00FF80, 0xFE078E57, 0x80081018, 0x00000000,
    0x00000000, 0xFF0F1F2F, 0xFE0E1E2E, 0xFE0B5643, 0x80081018, 0x00000000,
    0x00000000, 0x00000000, 0x4004080C, 0x4004080C, 0x4004080C, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
};
const std::vector<uint32_t> kGreyShadowOutline = {
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0xFF0F1F2F, 0xFF0F1F2F, 0xFF0F1F2F, 0x80081018, 0x00000000, 0x00000000,
    0x00000000, 0xFF0F1F2F, 0xFF00FF80, 0xFE078E57, 0x80081018, 0x00000000, 0x00000000,
    0x00000000, 0xFF0F1F2F, 0xFE0E1E2E, 0xFE0B5643, 0x80081018, 0x00000000, 0x00000000,
    0x00000000, 0x00000000, 0x4004080C, 0x4004080C, 0xFE623723, 0x7F3F1F0F, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x3F1F0F07, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
};
const std::vector<uint32_t> kGreyShadowLines = {
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0xFF00FF80, 0xFF00FF80, 0xFF00FF80, 0xFF00FF80, 0xFF00FF80,
    0xFF804020, 0xFE7F3F1F, 0xFE5F6E37, 0xFF804020, 0xFF804020,
    0xFF00FF80, 0xFF00FF80, 0xFF00FF80, 0xFF00FF80, 0xFF00FF80,
    0xFF804020, 0xFF804020, 0xFF804020, 0xFF804020, 0xFF804020,
};
const std::vector<uint32_t> kGreyOutlineLines = {
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0xFF0F1F2F, 0xFF0F1F2F, 0xFF0F1F2F, 0xFF0F1F2F, 0xFF0F1F2F, 0xFF0F1F2F,
    0xFF00FF80, 0xFF00FF80, 0xFF00FF80, 0xFF00FF80, 0xFF00FF80, 0xFF00FF80,
    0xFF0F1F2F, 0xFF0F1F2F, 0xFE0E1E2E, 0xFE0B5643, 0xFF0F1F2F, 0xFF0F1F2F,
    0xFF00FF80, 0xFF00FF80, 0xFF00FF80, 0xFF00FF80, 0xFF00FF80, 0xFF00FF80,
    0xFF0F1F2F, 0xFF0F1F2F, 0xFF0F1F2F, 0xFF0F1F2F, 0xFF0F1F2F, 0xFF0F1F2F,
};
const std::vector<uint32_t> kColourShadow = {
    0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0xFF1E140A, 0x803163C7, 0x00000000, 0x00000000,
    0x00000000, 0xFF7F3F1F, 0x80402010, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000,
};
const std::vector<uint32_t> kMonoShadowOutlineUnderline = {
    0xFF102030, 0xFF102030, 0xFF102030, 0xFF102030, 0xFF102030, 0x00000000,
    0xFF102030, 0xFF00FF80, 0xFF102030, 0xFF00FF80, 0xFF102030, 0x00000000,
    0xFF102030, 0xFF102030, 0xFF00FF80, 0xFF102030, 0xFF102030, 0xFF102030,
    0xFF00FF80, 0xFF00FF80, 0xFF00FF80, 0xFF00FF80, 0xFF00FF80, 0xFF00FF80,
    0xFF102030, 0xFF102030, 0xFF102030, 0xFF102030, 0xFF102030, 0xFF102030,
    0xFF804020, 0xFF804020, 0xFF804020, 0xFF804020, 0xFF804020, 0xFF804020,
};
const std::vector<uint32_t> kGreyOutlineLowLine = {
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0xFF0F1F2F, 0xFF0F1F2F, 0xFF0F1F2F, 0x80081018, 0x00000000,
    0x00000000, 0xFF0F1F2F, 0xFF00FF80, 0xFE078E57, 0x80081018, 0x00000000,
    0x00000000, 0xFF0F1F2F, 0xFE0E1E2E, 0xFE0B5643, 0x80081018, 0x00000000,
    0xFF0F1F2F, 0xFF0F1F2F, 0xFF0F1F2F, 0xFF0F1F2F, 0xFF0F1F2F, 0xFF0F1F2F,
    0xFF00FF80, 0xFF00FF80, 0xFF00FF80, 0xFF00FF80, 0xFF00FF80, 0xFF00FF80,
};
// clang-format on
} // namespace

TEST_F(CFontRendererTest, CompositesShadowOutlineGlyphAndLinesToThePixel)
{
    // Coverage 255 and 128 become alpha 0xFF and 0x80 over kColor's RGB in the plain table.
    font->AddGrey('g', {{255, 128}, {0, 64}}, 1, 1, 4, 4);
    font->AddColour('c', {{0xFF1E140A, 0x803264C8}}, 0, 1, 3, 3);
    font->AddMono('m', {{1, 0, 1}, {0, 1, 0}}, 0, 0, 3, 3);
    struct Case
    {
        const char *name;
        uint16_t code;
        bool shadow, outline, underline, strikeout, mono;
        int underlineRow, underlineSize;
        const std::vector<uint32_t> &expected;
        int width;
    };
    // The width shows what each decoration adds: plain is 4, shadow adds one column (5), outline
    // adds one on each side (6), and both give 7. The mono glyph, 3 wide, reaches 6 with outline
    // and shadow.
    const Case cases[] = {
        {"grey plain", 'g', false, false, false, false, false, 3, 1, kGreyPlain, 4},
        {"grey shadow", 'g', true, false, false, false, false, 3, 1, kGreyShadow, 5},
        {"grey outline", 'g', false, true, false, false, false, 3, 1, kGreyOutline, 6},
        {"grey shadow outline", 'g', true, true, false, false, false, 3, 1, kGreyShadowOutline, 7},
        {"grey shadow lines", 'g', true, false, true, true, false, 3, 1, kGreyShadowLines, 5},
        {"grey outline lines", 'g', false, true, true, true, false, 3, 1, kGreyOutlineLines, 6},
        {"grey outline line at the bottom", 'g', false, true, true, false, false, 4, 2, kGreyOutlineLowLine, 6},
        {"colour shadow", 'c', true, false, false, false, false, 3, 1, kColourShadow, 4},
        {"mono shadow outline underline", 'm', true, true, true, false, true, 2, 1, kMonoShadowOutlineUnderline, 6},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // Sets the underline row and thickness from the case, before SetFont takes its metrics.
        font->SetLines(c.underlineRow, c.underlineSize, 1, 1);
        Select(c.underline, c.strikeout, c.mono);
        renderer.SetShadow(c.shadow);
        renderer.SetOutline(c.outline);
        // Shadow and outline are set per case, and SetFont runs again each time, so each case
        // renders its own cell.
        const auto cell = renderer.RenderGlyph(c.code, kColor, kShadow, kOutline);
        ASSERT_FALSE(cell.IsEmpty());
        EXPECT_EQ(cell.m_rect.GetWidth(), c.width);
        // The height comes from the table's length, for example 36 / 6 = 6 for the outline case.
        EXPECT_EQ(cell.m_rect.GetHeight(), int(c.expected.size()) / c.width);
        EXPECT_EQ(CellPixels(cell), c.expected);
    }
}

TEST_F(CFontRendererTest, GlyphsArePaintedIntoSurfacesThatShowTheirPixelsOnlyWhileLocked)
{
    font->AddGrey('g', {{255, 128}, {0, 64}}, 1, 1, 4, 4);
    font->AddBlank(0x20, 12, 24);
    // Unlike the fixture's renderer, this one gets surfaces whose rows exist only while locked, so
    // drawing must lock each page.
    CFontRenderer gpuLike{{font}, std::make_shared<CLockedOnlyFactory>()};
    ASSERT_FALSE(gpuLike.SetFont("fake", 128, 24, false, false, false, false, false));
    const CFontRenderer::CClippedSurface cell = gpuLike.RenderGlyph('g', kColor, kShadow, kOutline);
    ASSERT_FALSE(cell.IsEmpty());
    // Reading back needs a lock too, for the same reason.
    cell.m_surface->Lock();
    EXPECT_EQ(CellPixels(cell), kGreyPlain);
    cell.m_surface->Unlock();
    // A blank glyph still gets a non-empty cell, so it can hold an underline when one is asked
    // for.
    EXPECT_FALSE(gpuLike.RenderGlyph(' ', kColor, kShadow, kOutline).IsEmpty()) << "a space has its cell too";
}

TEST_F(CFontRendererTest, ColourGlyphWithoutDecorationIsCopiedUnchanged)
{
    font->AddColour('c', {{0xFF1E140A, 0x803264C8}}, 0, 1, 3, 3);
    Select();
    const auto cell = renderer.RenderGlyph('c', kColor, kShadow, kOutline);
    // With no shadow or outline, the colour bitmap's pixels are kept as they are, including its
    // partial alpha, and kColor is not applied.
    EXPECT_EQ(CellPixels(cell), (std::vector<uint32_t>{0, 0, 0, 0xFF1E140A, 0x803264C8, 0, 0, 0, 0}));
}

TEST_F(CFontRendererTest, TheTopByteOfAColourIsIgnored)
{
    font->AddGrey('g', {{255}}, 0, 0, 1, 1);
    Select();
    const auto cell = renderer.RenderGlyph('g', 0xAB123456, 0, 0);
    // Coverage 255 gives alpha 0xFF, and the 0xAB byte of the colour has no effect.
    EXPECT_EQ(CellPixels(cell), std::vector<uint32_t>{0xFF123456});
}

TEST_F(CFontRendererTest, SpacesStayTransparentUnlessLined)
{
    // The three spaces are ASCII, U+3000 and the Shift JIS full-width code. Each must come out
    // transparent even with shadow on.
    font->AddBlank(0x20, 12, 24);
    font->AddBlank(0x3000, 24, 24);
    font->AddBlank(0x8140, 24, 24);
    font->SetLines(20, 2, 10, 1);
    Select();
    renderer.SetShadow(true);
    for (uint16_t code : {uint16_t(0x20), uint16_t(0x3000), uint16_t(0x8140)})
    {
        const auto cell = renderer.RenderGlyph(code, kColor, kShadow, kOutline);
        ASSERT_FALSE(cell.IsEmpty()) << code;
        // The widths are the advance plus one column for the shadow: 12 + 1 = 13 and 24 + 1 = 25.
        // The height is 24 + 1.
        EXPECT_EQ(cell.m_rect.GetWidth(), code == 0x20 ? 13 : 25);
        for (uint32_t pixel : CellPixels(cell))
            ASSERT_EQ(pixel, 0u) << code;
    }

    // With underline the space holds the line (main rows 20-21, shadow rows 21-22) and nothing else.
    Select(true);
    const auto lined = renderer.RenderGlyph(0x20, kColor, kShadow, kOutline);
    const auto pixels = CellPixels(lined);
    for (int py = 0; py < 25; ++py)
        for (int px = 0; px < 13; ++px)
        {
            // The main line covers rows 20 and 21. The shadow, one row lower, shows only in row 22
            // because the main line covers it in row 21.
            const uint32_t expected = py == 20 || py == 21 ? 0xFF00FF80 : py == 22 ? 0xFF804020 : 0;
            ASSERT_EQ(pixels[py * 13 + px], expected) << px << "," << py;
        }
}

TEST_F(CFontRendererTest, FullWidthSpaceOfShiftJisIsAGlyphInOtherCharsets)
{
    // Under UTF-8, code 0x8140 is drawn from its bitmap instead of being kept blank.
    font->AddGrey(0x8140, {{255}}, 0, 0, 1, 1);
    renderer.SetCharset(CHARSET::UTF8);
    Select();
    EXPECT_EQ(CellPixels(renderer.RenderGlyph(0x8140, kColor, 0, 0)), std::vector<uint32_t>{0xFF00FF80});
}

TEST_F(CFontRendererTest, CachesCellsByFaceSizeStyleColoursAndCode)
{
    font->AddGrey('a', {{255}}, 0, 0, 2, 2);
    Select();
    const auto first = renderer.RenderGlyph('a', kColor, kShadow, kOutline);
    const auto again = renderer.RenderGlyph('a', kColor, kShadow, kOutline);
    // The cached cell returns the same page and rect. font->asked counts lookups, so it stays at
    // 1.
    EXPECT_EQ(again.m_surface, first.m_surface);
    EXPECT_TRUE(again.m_rect.Equals(first.m_rect));
    EXPECT_EQ(font->asked['a'], 1);

    // Shadow is off, yet another shadow colour is another cell.
    const auto otherShadow = renderer.RenderGlyph('a', kColor, kShadow + 1, kOutline);
    EXPECT_FALSE(otherShadow.m_rect.Equals(first.m_rect));
    EXPECT_EQ(font->asked['a'], 2);

    // A second renderer with the same face and style shares the cell without asking its own fonts.
    auto otherFont = std::make_shared<CFakeFont>();
    // This renderer has a different font object and charset, yet it gets the cached cell. So
    // neither is part of the key, and its font is never asked.
    CFontRenderer other({otherFont}, factory);
    other.SetCharset(CHARSET::UTF8);
    ASSERT_FALSE(other.SetFont("fake", 128, 24, false, false, false, false, false));
    const auto shared = other.RenderGlyph('a', kColor, kShadow, kOutline);
    EXPECT_EQ(shared.m_surface, first.m_surface);
    EXPECT_TRUE(shared.m_rect.Equals(first.m_rect));
    EXPECT_TRUE(otherFont->asked.empty());

    // Another size or another style is another cell.
    Select(false, false, false, 25);
    EXPECT_FALSE(renderer.RenderGlyph('a', kColor, kShadow, kOutline).m_rect.Equals(first.m_rect));
    Select();
    renderer.SetOutline(true);
    // With outline, the 2-wide glyph grows by one column on each side, to 4.
    EXPECT_EQ(renderer.RenderGlyph('a', kColor, kShadow, kOutline).m_rect.GetWidth(), 4);
}

TEST_F(CFontRendererTest, MissingGlyphsAndCodeZeroAreEmptyAndNotCached)
{
    // No font has been selected yet.
    EXPECT_TRUE(renderer.RenderGlyph('a', kColor, 0, 0).IsEmpty()); // no font yet
    Select();
    EXPECT_TRUE(renderer.RenderGlyph('x', kColor, 0, 0).IsEmpty());
    EXPECT_TRUE(renderer.RenderGlyph('x', kColor, 0, 0).IsEmpty());
    // A missing glyph is not cached, so each request asks the font again.
    EXPECT_EQ(font->asked['x'], 2);
    // Code 0 gives an empty cell without reaching the font.
    EXPECT_TRUE(renderer.RenderGlyph(0, kColor, 0, 0).IsEmpty());
    EXPECT_EQ(font->asked.count(0), 0u);
    const auto empty = renderer.RenderGlyph('x', kColor, 0, 0);
    EXPECT_EQ(empty.m_rect.GetWidth(), 0);
    EXPECT_EQ(empty.m_rect.GetHeight(), 0);
    // Empty results create no page, so the glyph memory total stays 0.
    EXPECT_EQ(CFontRenderer::GetGlyphMemory(), 0);
}

TEST_F(CFontRendererTest, SetFontTakesTheFirstFontThatAccepts)
{
    auto refusing = std::make_shared<CFakeFont>();
    refusing->refuse = true;
    auto second = std::make_shared<CFakeFont>();
    auto third = std::make_shared<CFakeFont>();
    second->AddGrey('a', {{1}}, 0, 0, 1, 1);
    // Fonts are tried in list order. The first that accepts wins, so the third is never asked.
    CFontRenderer r({refusing, second, third}, factory);
    r.SetShadow(true);
    EXPECT_FALSE(r.SetFont("face", 128, 20, true, false, true, false, true));
    EXPECT_EQ(refusing->created.size(), 1u);
    EXPECT_EQ(second->created.size(), 1u);
    EXPECT_TRUE(third->created.empty());
    EXPECT_EQ(second->lastCharsetArg, 128);
    EXPECT_TRUE(second->lastBold);
    EXPECT_TRUE(second->lastMono);
    EXPECT_EQ(r.GetFace(), "face");
    EXPECT_EQ(r.GetSize(), 20);
    EXPECT_TRUE(r.IsBold());
    EXPECT_FALSE(r.IsItalic());
    EXPECT_TRUE(r.IsUnderline());
    EXPECT_FALSE(r.IsStrikeout());
    // SHADOW, set before SetFont, is kept in the style along with the SetFont flags.
    EXPECT_EQ(r.GetStyle(), CFontRenderer::STYLE::BOLD | CFontRenderer::STYLE::UNDERLINE | CFontRenderer::STYLE::MONO |
                                CFontRenderer::STYLE::SHADOW);

    // When every font refuses, the style is stored and the previous font stays current.
    second->refuse = true;
    third->refuse = true;
    // When every font refuses, the face and style are still stored. Rendering then goes to the
    // second font, which stays current.
    EXPECT_TRUE(r.SetFont("other", 128, 30, false, true, false, true, false));
    EXPECT_EQ(r.GetFace(), "other");
    EXPECT_TRUE(r.IsItalic());
    EXPECT_FALSE(r.IsBold());
    EXPECT_EQ(r.GetStyle(),
              CFontRenderer::STYLE::ITALIC | CFontRenderer::STYLE::STRIKEOUT | CFontRenderer::STYLE::SHADOW);
    EXPECT_FALSE(r.RenderGlyph('a', kColor, 0, 0).IsEmpty());
    EXPECT_EQ(second->asked['a'], 1);
}

TEST_F(CFontRendererTest, FontsThatRefusedAFaceAreNotAskedForItAgain)
{
    auto refusing = std::make_shared<CFakeFont>();
    refusing->refuse = true;
    auto second = std::make_shared<CFakeFont>();
    CFontRenderer r({refusing, second}, factory);
    // Text and ruby faces in turn, as message text with ruby asks for them.
    EXPECT_FALSE(r.SetFont("face", 128, 20, false, false, false, false, false));
    EXPECT_FALSE(r.SetFont("ruby", 128, 10, false, false, false, false, false));
    EXPECT_FALSE(r.SetFont("face", 128, 20, false, false, false, false, false));
    EXPECT_FALSE(r.SetFont("face", 128, 20, true, false, false, false, false)) << "bold is another face";
    EXPECT_EQ(refusing->created, (std::vector<std::string>{"face", "ruby", "face"}));
    // The accepting font is asked on every call, so four calls make 4.
    EXPECT_EQ(second->created.size(), 4u);

    // The font that made it refuses now: every font is asked again, in order.
    second->refuse = true;
    // The font remembered for this face is asked first and refuses (second reaches 5). The list is
    // then walked from the start: refusing reaches 4 and second reaches 6, and SetFont returns
    // true.
    EXPECT_TRUE(r.SetFont("face", 128, 20, false, false, false, false, false));
    EXPECT_EQ(refusing->created.size(), 4u);
    EXPECT_EQ(second->created.size(), 6u);
    refusing->refuse = false;
    EXPECT_FALSE(r.SetFont("face", 128, 20, false, false, false, false, false));
    EXPECT_EQ(refusing->created.size(), 5u);

    // A change of charset forgets what made each face.
    second->refuse = false;
    // The ruby face is still recorded as refused by the first font, so it is skipped.
    EXPECT_FALSE(r.SetFont("ruby", 128, 10, false, false, false, false, false));
    EXPECT_EQ(refusing->created.size(), 5u) << "still remembered";
    // Changing the charset clears what each face was made by, so the first font is asked for ruby
    // again.
    r.SetCharset(CHARSET::UTF8);
    EXPECT_FALSE(r.SetFont("ruby", 128, 10, false, false, false, false, false));
    EXPECT_EQ(refusing->created.size(), 6u);
}

TEST_F(CFontRendererTest, SetCharsetReachesEveryFont)
{
    auto second = std::make_shared<CFakeFont>();
    CFontRenderer r({font, second}, factory);
    // A new renderer starts with SJIS, and SetCharset passes the new value on to every font in its
    // list.
    EXPECT_EQ(r.GetCharset(), CHARSET::SJIS);
    r.SetCharset(CHARSET::EUC);
    EXPECT_EQ(r.GetCharset(), CHARSET::EUC);
    EXPECT_EQ(font->GetCharset(), CHARSET::EUC);
    EXPECT_EQ(second->GetCharset(), CHARSET::EUC);
}

TEST_F(CFontRendererTest, GetCodeReadsOneCharacterOfEachCharset)
{
    struct Case
    {
        int charset;
        const char *text;
        uint16_t code;
    };
    // The result is the code of the first character only. In SJIS, lead byte 0x82 takes two bytes
    // and 0xB1 one. In EUC, a 0x8E prefix pairs with the next byte, while a lone 0x82 is one byte.
    // In UTF-8 the result is the code point, the high surrogate above U+FFFF, or 0xFFFD for a
    // cut-short sequence. Empty text and the unknown charset 7 give 0.
    const Case cases[] = {
        {CHARSET::SJIS, "A", 0x41},
        {CHARSET::SJIS, "\x82\xa0x", 0x82A0},
        {CHARSET::SJIS, "\xb1", 0xB1}, // half-width katakana is one byte
        {CHARSET::SJIS, "\xe0\x40", 0xE040},
        {CHARSET::EUC, "\xa4\xa2", 0xA4A2},
        {CHARSET::EUC, "\x8e\xb1", 0x8EB1},
        {CHARSET::EUC, "\x82", 0x82},
        {CHARSET::UTF8, "A", 0x41},
        {CHARSET::UTF8, "\xe3\x81\x82\xe3\x81\x84", 0x3042},
        {CHARSET::UTF8, "\xf0\x9f\x98\x80", 0xD83D}, // U+1F600: its high surrogate
        {CHARSET::UTF8, "\xe3\x81", 0xFFFD},         // cut short
        {CHARSET::UTF8, "", 0},
        {7, "A", 0},
    };
    for (const Case &c : cases)
    {
        renderer.SetCharset(c.charset);
        EXPECT_EQ(renderer.GetCode(c.text), c.code) << c.charset << " " << c.text;
    }
}

TEST_F(CFontRendererTest, GlyphKeyHashCombinesFaceThenIntegers)
{
    CFontRenderer::CGlyphKey key;
    key.SetFace("face");
    key.m_color = 1;
    key.m_shadowColor = 2;
    key.m_outlineColor = 3;
    key.m_styleSizeCode = 0x10180041;
    size_t seed = 0;
    boost::hash_combine(seed, std::string("face"));
    boost::hash_combine(seed, uint32_t(1));
    boost::hash_combine(seed, uint32_t(2));
    boost::hash_combine(seed, uint32_t(3));
    boost::hash_combine(seed, uint32_t(0x10180041));
    // The hash is boost::hash_combine over the face, then the three colours, then the packed
    // style, size and code, in that order.
    EXPECT_EQ(key.Hash(), seed);
}

TEST_F(CFontRendererTest, AtlasPacksShelvesWithOnePixelGaps)
{
    // The constructor makes the first page at once, counted as 4 bytes per pixel.
    CFontRenderer::CAtlas atlas(factory, 512, 512);
    EXPECT_EQ(CFontRenderer::GetGlyphMemory(), 512 * 512 * 4);
    std::vector<int> xs;
    for (int i = 0; i < 5; ++i)
    {
        const auto cell = atlas.Allocate(100, 30);
        xs.push_back(cell.m_rect.GetX());
        EXPECT_EQ(cell.m_rect.GetY(), 0);
    }
    // Each cell is followed by a one-pixel gap: 0, 101, 202, 303, 404. The sixth would need 505 +
    // 100 > 512, so it starts a new shelf at y 30 + 1 = 31.
    EXPECT_EQ(xs, (std::vector<int>{0, 101, 202, 303, 404}));
    const auto sixth = atlas.Allocate(100, 30);
    EXPECT_EQ(sixth.m_rect.GetX(), 0);
    EXPECT_EQ(sixth.m_rect.GetY(), 31);
    // A taller cell raises the shelf: the next shelf starts below it.
    atlas.Allocate(10, 50);
    atlas.Allocate(500, 10);
    // The 10x50 cell makes the second shelf 50 tall. The first 500-wide cell does not fit beside
    // it, so it opens a shelf at 31 + 51 = 82. The next one opens a shelf at 82 + 11 = 93.
    EXPECT_EQ(atlas.Allocate(500, 10).m_rect.GetY(), 31 + 51 + 11);
    EXPECT_EQ(factory->made, 1);
    EXPECT_EQ(factory->retired, 0);
}

TEST_F(CFontRendererTest, AtlasStartsANewPageWhenACellDoesNotFitBelow)
{
    CFontRenderer::CAtlas atlas(factory, 64, 64);
    const auto first = atlas.Allocate(64, 40);
    // The second cell would need rows 41 to 70 of a 64-row page, so a new page is made and the old
    // one is retired.
    const auto second = atlas.Allocate(64, 30); // 41 + 30 > 64
    EXPECT_NE(second.m_surface, first.m_surface);
    EXPECT_EQ(second.m_rect.GetX(), 0);
    EXPECT_EQ(second.m_rect.GetY(), 0);
    EXPECT_EQ(factory->made, 2);
    EXPECT_EQ(factory->retired, 1);
    // The retired page still counts toward glyph memory, giving two pages of 64 * 64 * 4 bytes.
    EXPECT_EQ(CFontRenderer::GetGlyphMemory(), 2 * 64 * 64 * 4);
    // The new page is blank and the old one keeps its pixels for the cells that use it.
    EXPECT_EQ(second.m_surface->GetPixel(CPoint(0, 0)), 0u);
    EXPECT_EQ(first.m_surface->GetWidth(), 64);
}

// A page is cleared only as far down as its shelves reach: a cell, and the gap row below it, are blank whatever
// the page's memory held, while the rows below the last shelf are left untouched.
TEST_F(CFontRendererTest, AtlasClearsItsPageAsTheShelvesReachDown)
{
    class CDirtyFactory : public ISurfaceFactory
    {
    public:
        std::shared_ptr<ISurface> Create() override
        {
            auto surface = std::make_shared<CDirtySurface>();
            made.push_back(surface);
            return surface;
        }
        // Memory that was used before: every byte 0xAB until something writes it.
        class CDirtySurface : public CSurface
        {
        public:
            bool Init(int width, int height, PIXEL_BITS bits, int flags) override
            {
                const bool failed = CSurface::Init(width, height, bits, flags);
                if (!failed)
                    std::memset(CSurface::GetLine(0), 0xAB, size_t(GetPitch()) * size_t(height));
                return failed;
            }
        };
        std::vector<std::shared_ptr<CDirtySurface>> made;
    };
    const auto dirty = std::make_shared<CDirtyFactory>();
    CFontRenderer::CAtlas atlas(dirty, 64, 64);
    ASSERT_EQ(dirty->made.size(), 1u);
    CSurface &page = *dirty->made[0];
    const auto dirtyRow = [&page](int y) {
        for (int x = 0; x < 64; ++x)
            if (page.GetPixel(CPoint(x, y)) != 0xABABABABu)
                return false;
        return true;
    };
    EXPECT_TRUE(dirtyRow(0)) << "nothing is written before the first cell";

    // The bottom edges are 6, then 9. The 40-wide cell does not fit beside the first two (32 + 40
    // > 64), so it opens a shelf at y 9, with bottom 13. The 64-wide cell opens a shelf at y 13,
    // with bottom 26.
    const std::vector<std::pair<int, int>> cells = {{10, 5}, {20, 8}, {40, 3}, {64, 12}};
    int bottom = 0;
    for (const auto &size : cells)
    {
        const auto cell = atlas.Allocate(size.first, size.second);
        // The whole rows of the cell's shelf and the gap below it are blank, the cells beside it included.
        bottom = std::max(bottom, cell.m_rect.GetY() + size.second + 1);
        for (int y = 0; y < bottom; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(page.GetPixel(CPoint(x, y)), 0u) << x << "," << y;
        EXPECT_TRUE(dirtyRow(bottom)) << bottom;
    }
    // A new page starts dirty again and is cleared the same way.
    const auto next = atlas.Allocate(64, 40);
    ASSERT_EQ(dirty->made.size(), 2u);
    EXPECT_EQ(next.m_surface, dirty->made[1]);
    EXPECT_EQ(CellPixels(next), std::vector<uint32_t>(64 * 40, 0u));
    // The 40-row cell and its gap row 40 are cleared, and row 41 keeps the fill.
    EXPECT_EQ(dirty->made[1]->GetPixel(CPoint(0, 41)), 0xABABABABu);
    EXPECT_EQ(CFontRenderer::GetGlyphMemory(), 2 * 64 * 64 * 4);
}

TEST_F(CFontRendererTest, SizesShareAnAtlasPerClassOfEight)
{
    font->AddGrey('a', {{255}}, 0, 0, 3, 3);
    auto pageFor = [&](uint8_t size) {
        Select(false, false, false, size);
        return renderer.RenderGlyph('a', kColor, 0, 0).m_surface;
    };
    const auto page16 = pageFor(16);
    // Sizes 16 to 23 share one atlas and 24 to 31 another, which makes two 512 by 512 pages.
    EXPECT_EQ(pageFor(23), page16);
    EXPECT_NE(pageFor(24), page16);
    EXPECT_EQ(pageFor(31), pageFor(24));
    EXPECT_EQ(factory->made, 2);
    EXPECT_EQ(CFontRenderer::GetGlyphMemory(), 2 * 512 * 512 * 4);
}

TEST_F(CFontRendererTest, CellsLargerThanAPageGetASurfaceOfTheirOwn)
{
    // The 600-wide glyph plus its shadow column is 601 by 31, too big for a 512 page. It gets a
    // surface of exactly that size, and no atlas page is made for it.
    font->AddGrey('W', {{255, 255}}, 598, 0, 600, 30);
    Select();
    renderer.SetShadow(true);
    const auto cell = renderer.RenderGlyph('W', kColor, kShadow, 0);
    ASSERT_FALSE(cell.IsEmpty());
    EXPECT_EQ(cell.m_surface->GetWidth(), 601);
    EXPECT_EQ(cell.m_surface->GetHeight(), 31);
    EXPECT_TRUE(cell.m_rect.Equals(CRect(0, 0, 601, 31, true)));
    EXPECT_EQ(cell.m_surface->GetPixel(CPoint(599, 0)), 0xFF00FF80u);
    EXPECT_EQ(cell.m_surface->GetPixel(CPoint(600, 1)), 0xFF7F3F1Fu);
    EXPECT_EQ(CFontRenderer::GetGlyphMemory(), 601 * 31 * 4);
    // It is cached like any other cell, and small glyphs still go to the atlas.
    EXPECT_EQ(renderer.RenderGlyph('W', kColor, kShadow, 0).m_surface, cell.m_surface);
    font->AddGrey('a', {{255}}, 0, 0, 3, 3);
    // The small glyph goes to a regular 512-wide atlas page.
    EXPECT_EQ(renderer.RenderGlyph('a', kColor, kShadow, 0).m_surface->GetWidth(), 512);
}

TEST_F(CFontRendererTest, ABitmapReachingOutOfItsCellEnlargesTheCell)
{
    // A font that breaks its promise (bitmap wider and lower than the cell, negative origin).
    font->AddGrey('b', {{1, 2, 3}, {4, 5, 6}}, -2, 3, 1, 2);
    Select();
    renderer.SetOutline(true);
    const auto cell = renderer.RenderGlyph('b', kColor, 0, kOutline);
    EXPECT_EQ(cell.m_rect.GetWidth(), 3 + 2);
    EXPECT_EQ(cell.m_rect.GetHeight(), 5 + 2);
}

TEST_F(CFontRendererTest, AbsurdGlyphMetricsAreRefusedOrKeptInTheCell)
{
    // A side over MAX_CELL_SIDE and an origin near the int limit are each refused with one log
    // line, and no page is created.
    font->AddGrey('H', {{255}}, 0, 0, CFontRenderer::MAX_CELL_SIDE + 1, 24);
    font->AddGrey('X', {{255}}, 0x7FFFFFF0, 0, 1, 24); // an origin that would wrap
    font->AddBlank('N', -40, 24);                      // a negative advance
    Select();
    LogCapture log;
    EXPECT_TRUE(renderer.RenderGlyph('H', kColor, 0, 0).IsEmpty());
    EXPECT_TRUE(renderer.RenderGlyph('X', kColor, 0, 0).IsEmpty());
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(factory->made, 0);
    // A negative advance gives a zero-width but non-empty cell. It still takes atlas space, since
    // the next cell starts one gap pixel after it.
    const auto blank = renderer.RenderGlyph('N', kColor, 0, 0);
    ASSERT_FALSE(blank.IsEmpty());
    EXPECT_EQ(blank.m_rect.GetWidth(), 0);
    font->AddGrey('a', {{255}}, 0, 0, 3, 3);
    EXPECT_EQ(renderer.RenderGlyph('a', kColor, 0, 0).m_rect.GetX(), blank.m_rect.GetX() + 1);
}
