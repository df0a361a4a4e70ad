/*
 * Tests the system font back end: how Windows face names map to installed families, the fallback
 * for unknown faces, the metrics and glyph bitmaps it returns, and its use by the font renderer
 * and the face enumerator. Each font is made through Make, which sets the charset before Create,
 * so the face name is read in that charset. Create and GetGlyph return false on success; a true
 * from GetGlyph means the glyph is missing. Some tests reset the renderer's shared glyph cache
 * before and after, so glyphs from other tests do not leak in.
 */
#include "text/CSystemFont.h"

#include "FontTestSupport.h"
#include "foundation/CPoint.h"
#include "graphics/CSurface.h"
#include "platform/Charset.h"
#include "platform/SystemFonts.h"
#include "support/LogCapture.h"
#include "text/CFontRenderer.h"
#include "text/CTextLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <vector>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

// Face names and character codes are given to the font in the game's charset, so UTF-8 literals in
// this file are converted to Shift_JIS first.
std::string Sjis(const char *utf8)
{
    return ConvertText(utf8, TEXT_ENCODING::UTF8, TEXT_ENCODING::SHIFT_JIS);
}

// Sums every pixel value from Pixels(g): zero means nothing was drawn, and a larger sum means more
// ink, which the bold test compares.
int Ink(const CFont::CGlyph &g)
{
    int sum = 0;
    for (uint8_t v : Pixels(g))
        sum += v;
    return sum;
}

// EXPECT_FALSE only records a failed Create; the font is still returned, so a broken face shows up
// in the later checks rather than as a crash.
std::unique_ptr<CSystemFont> Make(const std::string &face, uint8_t size, int charset = CHARSET::SJIS, bool bold = false,
                                  bool italic = false, bool mono = false)
{
    auto font = std::make_unique<CSystemFont>();
    font->SetCharset(charset);
    EXPECT_FALSE(font->Create(face, 128, size, bold, italic, mono)); // never fails
    return font;
}

} // namespace

TEST(CSystemFont, WindowsFaceNamesReachTheInstalledFaces)
{
    struct Case
    {
        const char *face; // UTF-8; given to the font in Shift_JIS
        const char *family;
    };
    const Case cases[] = {
        {"ＭＳ ゴシック", "IPAGothic"},      {"MS Gothic", "IPAGothic"},    {"ＭＳ Ｐゴシック", "IPAPGothic"},
        {"MS UI Gothic", "IPAPGothic"},      {"メイリオ", "IPAPGothic"},    {"Meiryo", "IPAPGothic"},
        {"ＭＳ 明朝", "IPAMincho"},          {"ＭＳ Ｐ明朝", "IPAPMincho"}, {"Tahoma", "DejaVu Sans"},
        {"Courier New", "DejaVu Sans Mono"}, {"IPAゴシック", "IPAGothic"},  {"DejaVu Serif", "DejaVu Serif"},
    };
    // Collects the log lines written while it lives; an empty list shows that no known face needed
    // a fallback.
    LogCapture log;
    for (const Case &c : cases)
        EXPECT_EQ(Make(Sjis(c.face), 24)->GetFamily(), c.family) << c.face;
    EXPECT_TRUE(log.lines.empty());
    // A font that was never created has an empty family.
    EXPECT_EQ(CSystemFont().GetFamily(), "");
}

TEST(CSystemFont, TheDefaultFaceWorksInEveryCharset)
{
    const std::string face = CTextLayer::CProperty::GetDefaultFace();
    LogCapture log;
    EXPECT_EQ(Make(face, 24, CHARSET::UTF8)->GetFamily(), "IPAGothic");
    EXPECT_EQ(Make("ＭＳ 明朝", 24, CHARSET::UTF8)->GetFamily(), "IPAMincho");
    // The same face name given as EUC-JP bytes under the EUC charset must reach the same family as
    // its Shift_JIS spelling.
    EXPECT_EQ(Make(ConvertText("ＭＳ 明朝", TEXT_ENCODING::UTF8, TEXT_ENCODING::EUC_JP), 24, CHARSET::EUC)->GetFamily(),
              "IPAMincho");
    EXPECT_TRUE(log.lines.empty());
}

TEST(CSystemFont, AnUnknownFaceFallsBackWithOneLogLine)
{
    LogCapture log;
    EXPECT_EQ(Make("Tavmere No Such Face", 24)->GetFamily(), "IPAGothic"); // Japanese text asks for Japanese
    // Same unknown face again at another size and with bold: the single log line expected below
    // shows that a repeated unknown face is logged once.
    EXPECT_EQ(Make("Tavmere No Such Face", 30, CHARSET::SJIS, true)->GetFamily(), "IPAGothic");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].text.find("Tavmere No Such Face"), std::string::npos);
    EXPECT_NE(log.lines[0].text.find("IPAGothic"), std::string::npos);

    CSystemFont western;
    // No SetCharset here, so the fallback is the western family, and the new face name adds a
    // second log line.
    EXPECT_FALSE(western.Create("Tavmere Other Face", 0, 24, false, false, false));
    EXPECT_EQ(western.GetFamily(), "DejaVu Sans");
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST(CSystemFont, MetricsFollowGdiForIpaGothic)
{
    // IPAGothic: 2048 units a em, Windows ascent 1802 and descent 401. A cell of 24 is an em of 22 pixels.
    const auto font = Make(Sjis("ＭＳ ゴシック"), 24);
    EXPECT_EQ(font->GetSize(), 24);
    // 1802 * 22 / 2048 = 19.36, which rounds to 19.
    EXPECT_EQ(font->GetAscent(), 19);       // 1802 * 22 / 2048, rounded
    // 1024 * 22 / 2048 = 11, half the 22-pixel em.
    EXPECT_EQ(font->GetSpaceAdvance(), 11); // average width 1024 units
    EXPECT_EQ(font->GetWideSpaceAdvance(), 22);
    // The underline below the baseline, the strike-out above it, both inside the cell.
    EXPECT_GE(font->GetUnderlinePosition(), font->GetAscent());
    EXPECT_LE(font->GetUnderlinePosition() + font->GetUnderlineSize(), 24);
    EXPECT_GE(font->GetUnderlineSize(), 1);
    EXPECT_LT(font->GetStrikeoutPosition(), font->GetAscent());
    EXPECT_GT(font->GetStrikeoutPosition(), 0);
    EXPECT_GE(font->GetStrikeoutSize(), 1);

    CFont::CGlyph g;
    ASSERT_FALSE(font->GetGlyph(0x88EA, g)); // 一
    EXPECT_EQ(g.advance, 22);
    ASSERT_FALSE(font->GetGlyph('A', g));
    EXPECT_EQ(g.advance, 11);
    // g.y + g.h is the bottom row of the ink; a capital's bottom sits within a pixel of the
    // baseline.
    EXPECT_NEAR(g.y + g.h, font->GetAscent(), 1); // a capital stands on the baseline
}

TEST(CSystemFont, GlyphsLieInsideTheirCells)
{
    for (const char *face : {"ＭＳ ゴシック", "ＭＳ Ｐ明朝", "Tahoma", "Times New Roman"})
    {
        for (uint8_t size : {uint8_t(12), uint8_t(24), uint8_t(40)})
        {
            for (bool bold : {false, true})
            {
                const auto font = Make(Sjis(face), size, CHARSET::SJIS, bold, bold);
                // The codes mix ASCII letters with and without descenders, an underscore, a
                // single-byte code above 0x7F and double-byte Shift_JIS codes, so every kind of
                // character the charset decodes is checked.
                for (uint16_t code : {uint16_t('A'), uint16_t('g'), uint16_t('j'), uint16_t('_'), uint16_t(0x82A0),
                                      uint16_t(0x8142), uint16_t(0x88EA), uint16_t(0xB1), uint16_t(0x81A1)})
                {
                    SCOPED_TRACE(std::string(face) + " " + std::to_string(size) + (bold ? " bold italic " : " ") +
                                 std::to_string(code));
                    CFont::CGlyph g;
                    ASSERT_FALSE(font->GetGlyph(code, g));
                    ASSERT_NE(g.bits, nullptr);
                    EXPECT_EQ(g.bytesPerPixel, 1);
                    EXPECT_GE(g.x, 0);
                    EXPECT_GE(g.y, 0);
                    EXPECT_GE(g.advance, g.x + g.w);
                    EXPECT_GE(g.height, g.y + g.h);
                    // The cell may be at most a quarter taller than the size, for example 24 + 6 =
                    // 30, or 12 + 3 = 15.
                    EXPECT_LE(g.height, size + size / 4);
                    // Rows are padded to a multiple of four bytes, so the pitch can exceed the
                    // width.
                    EXPECT_EQ(g.pitch % 4, 0);
                    EXPECT_GE(g.pitch, g.w);
                    EXPECT_GT(Ink(g), 0);
                }
            }
        }
    }
}

TEST(CSystemFont, GreyLevelsAreGdisSixtyFiveTimesFour)
{
    const auto font = Make(Sjis("ＭＳ ゴシック"), 24);
    CFont::CGlyph g;
    ASSERT_FALSE(font->GetGlyph(0x81A1, g)); // ■: a solid square
    const auto pixels = Pixels(g);
    // Going by the test's name, 65 grey levels times four give 0 to 256; the top level does not
    // fit a byte and is stored as 255, so every other value is a multiple of 4.
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t v) { return v == 255 || v % 4 == 0; }));
    // A solid square must fill more than half of its ink box with full coverage.
    EXPECT_GT(std::count(pixels.begin(), pixels.end(), 255), g.w * g.h / 2);
}

TEST(CSystemFont, SpacesHaveAdvancesButNoImage)
{
    const auto font = Make(Sjis("ＭＳ ゴシック"), 24);
    CFont::CGlyph g;
    ASSERT_FALSE(font->GetGlyph(0x20, g));
    EXPECT_EQ(g.advance, 11);
    // A space still reports a cell as high as the font size, so line heights stay right.
    EXPECT_EQ(g.height, 24);
    EXPECT_EQ(g.bits, nullptr);
    // No image: both the bits pointer and the bytes per pixel are left empty.
    EXPECT_EQ(g.bytesPerPixel, 0);
    ASSERT_FALSE(font->GetGlyph(0x8140, g));
    EXPECT_EQ(g.advance, 22);
    EXPECT_EQ(g.bits, nullptr);

    const auto utf8 = Make("MS Gothic", 24, CHARSET::UTF8);
    ASSERT_FALSE(utf8->GetGlyph(0x3000, g));
    EXPECT_EQ(g.advance, 22);
    EXPECT_EQ(g.bits, nullptr);
    // The same number means different characters in different charsets; in UTF-8 text it is drawn
    // as an ideograph rather than taken as a space.
    ASSERT_FALSE(utf8->GetGlyph(0x8140, g)); // U+8140 is an ideograph in UTF-8 text
    EXPECT_NE(g.bits, nullptr);
}

TEST(CSystemFont, CodesOfEachCharsetDrawTheSameCharacter)
{
    CFont::CGlyph g;
    // Each call makes a fresh font in the given charset and returns the pixels of one code from
    // it.
    auto pixelsOf = [&](int charset, uint16_t code) {
        const auto font = Make("MS Gothic", 24, charset);
        EXPECT_FALSE(font->GetGlyph(code, g));
        return Pixels(g);
    };
    const auto a = pixelsOf(CHARSET::UTF8, 0x3042);
    EXPECT_EQ(pixelsOf(CHARSET::SJIS, 0x82A0), a);
    EXPECT_EQ(pixelsOf(CHARSET::EUC, 0xA4A2), a);
    // The same half-width character as a single Shift_JIS byte and as its Unicode code point must
    // draw the same pixels.
    EXPECT_EQ(pixelsOf(CHARSET::SJIS, 0xB1), pixelsOf(CHARSET::UTF8, 0xFF71));
    // A charset value not among the named ones leaves even 'A' missing.
    const auto font = Make("MS Gothic", 24, 5);
    EXPECT_TRUE(font->GetGlyph('A', g));
}

TEST(CSystemFont, JapaneseTextInAWesternFaceComesFromTheJapaneseFace)
{
    const auto font = Make("Tahoma", 24);
    ASSERT_EQ(font->GetFamily(), "DejaVu Sans");
    CFont::CGlyph hiragana;
    ASSERT_FALSE(font->GetGlyph(0x82A0, hiragana));
    const auto ink = Pixels(hiragana);
    CFont::CGlyph notdef;
    // A code that neither face has must not take the Japanese face's image, so its pixels differ
    // from the kana's.
    ASSERT_FALSE(font->GetGlyph(0xFFFD, notdef)); // something both faces lack stays the face's own
    EXPECT_NE(ink, Pixels(notdef));
    EXPECT_GT(Ink(hiragana), 0);
    // The kana's advance is that of the Japanese face, far wider than a Latin letter's.
    EXPECT_GE(hiragana.advance, 18);
}

TEST(CSystemFont, SyntheticBoldAndItalic)
{
    // IPAGothic has neither a bold nor an italic face.
    const auto plainFont = Make("MS Gothic", 24);
    const auto boldFont = Make("MS Gothic", 24, CHARSET::SJIS, true);
    const auto italicFont = Make("MS Gothic", 24, CHARSET::SJIS, false, true);
    CFont::CGlyph plain, bold, italic;
    ASSERT_FALSE(plainFont->GetGlyph('H', plain));
    const int plainInk = Ink(plain);
    const int plainWidth = plain.w;
    ASSERT_FALSE(boldFont->GetGlyph('H', bold));
    // Synthetic bold widens the advance by exactly one pixel and adds more than a quarter more
    // ink.
    EXPECT_EQ(bold.advance, plain.advance + 1);
    EXPECT_GT(Ink(bold), plainInk * 5 / 4);
    ASSERT_FALSE(italicFont->GetGlyph('H', italic));
    // The italic slant widens the ink box by more than two pixels but leaves its height unchanged.
    EXPECT_GT(italic.w, plainWidth + 2); // the upright strokes lean
    EXPECT_EQ(italic.h, plain.h);
}

// Message text switches one font between its text and ruby faces for every ruby word: a face asked for again,
// after others and after more faces than are kept, draws exactly what a font made for it alone draws.
TEST(CSystemFont, AFaceAskedForAgainDrawsAsAFreshOne)
{
    struct Request
    {
        const char *face;
        uint8_t size;
        bool bold, italic, mono;
    };
    const Request requests[] = {
        {"ＭＳ ゴシック", 24, false, false, false}, {"ＭＳ ゴシック", 10, false, false, false},
        {"ＭＳ ゴシック", 24, true, false, false},  {"ＭＳ Ｐ明朝", 24, false, true, false},
        {"Tahoma", 18, false, false, true},         {"Times New Roman", 30, false, false, false},
    };
    CSystemFont shared;
    shared.SetCharset(CHARSET::SJIS);
    // Sixteen creates over six requests, each request coming back after others, so faces and sizes
    // must be restored exactly after the shared font has switched away from them.
    for (int index : {0, 1, 0, 1, 2, 3, 4, 5, 0, 5, 4, 3, 2, 1, 0, 1})
    {
        const Request &r = requests[index];
        SCOPED_TRACE(std::string(r.face) + " " + std::to_string(r.size));
        ASSERT_FALSE(shared.Create(Sjis(r.face), 128, r.size, r.bold, r.italic, r.mono));
        const auto fresh = Make(Sjis(r.face), r.size, CHARSET::SJIS, r.bold, r.italic, r.mono);
        EXPECT_EQ(shared.GetFamily(), fresh->GetFamily());
        EXPECT_EQ(shared.GetAscent(), fresh->GetAscent());
        EXPECT_EQ(shared.GetSpaceAdvance(), fresh->GetSpaceAdvance());
        for (uint16_t code : {uint16_t('A'), uint16_t(0x82A0), uint16_t(0x88EA)})
        {
            CFont::CGlyph a, b;
            ASSERT_FALSE(shared.GetGlyph(code, a));
            ASSERT_FALSE(fresh->GetGlyph(code, b));
            EXPECT_EQ(std::make_tuple(a.advance, a.height, a.x, a.y, a.w, a.h, a.pitch),
                      std::make_tuple(b.advance, b.height, b.x, b.y, b.w, b.h, b.pitch))
                << code;
            // The comparison covers h * pitch bytes, so the padding at the end of each row must
            // match as well.
            EXPECT_EQ(std::vector<uint8_t>(a.bits, a.bits + size_t(a.h) * a.pitch),
                      std::vector<uint8_t>(b.bits, b.bits + size_t(b.h) * b.pitch))
                << code;
        }
    }
}

TEST(CSystemFont, MonochromeGlyphsAreOneBitRowsPaddedToFourBytes)
{
    const auto grey = Make("MS Gothic", 24);
    const auto mono = Make("MS Gothic", 24, CHARSET::SJIS, false, false, true);
    for (uint16_t code : {uint16_t('A'), uint16_t(0x82A0), uint16_t(0x88EA)})
    {
        CFont::CGlyph g;
        ASSERT_FALSE(mono->GetGlyph(code, g));
        // The pitch in bytes is the width rounded up to a multiple of 32 bits: w = 20 gives (51 >>
        // 3) & 0xFFFC = 4, and w = 33 gives 8.
        EXPECT_EQ(g.pitch, ((g.w + 31) >> 3) & 0xFFFC);
        int set = 0;
        for (int i = 0; i < g.h; ++i)
            for (int j = 0; j < g.pitch * 8; ++j)
            {
                // Bits are read most significant first: pixel j is bit 7 - (j & 7) of byte j >> 3.
                const bool bit = g.bits[i * g.pitch + (j >> 3)] & (0x80 >> (j & 7));
                // Bits past the glyph's width are padding and must all be clear.
                if (j >= g.w)
                {
                    ASSERT_FALSE(bit) << "padding bit set";
                }
                set += bit;
            }
        EXPECT_GT(set, 0);
        CFont::CGlyph greyGlyph;
        ASSERT_FALSE(grey->GetGlyph(code, greyGlyph));
        EXPECT_EQ(g.advance, greyGlyph.advance);
    }
}

TEST(CSystemFont, GlyphsLargerThanTheBufferAreMissing)
{
    // The buffer holds 2 x size x size bytes; at size 1 no row of four bytes fits.
    const auto font = Make("MS Gothic", 1);
    CFont::CGlyph g;
    EXPECT_TRUE(font->GetGlyph(0x88EA, g));
    // A space has no image, so it needs no buffer room and is still returned.
    EXPECT_FALSE(font->GetGlyph(0x20, g));
}

TEST(CSystemFont, RendererDrawsTheUnderlineAtTheFontsRows)
{
    // The glyph cache is shared across renderers; resetting it keeps glyphs drawn by earlier tests
    // from being reused here.
    CFontRenderer::ResetGlyphCache();
    auto font = std::make_shared<CSystemFont>();
    CFontRenderer renderer({font}, std::make_shared<CSurfaceFactory>());
    ASSERT_FALSE(renderer.SetFont(Sjis("ＭＳ ゴシック"), 128, 24, false, false, true, false, false));
    // The cell of a space is 11 pixels wide, the font's space advance, so the underline alone
    // marks it.
    const auto cell = renderer.RenderGlyph(0x20, 0xFFFFFF, 0, 0);
    ASSERT_FALSE(cell.IsEmpty());
    EXPECT_EQ(cell.m_rect.GetWidth(), 11);
    for (int py = 0; py < 24; ++py)
    {
        // Down the cell's left column, only the rows from the underline position through its size
        // may be opaque white; every other row must be fully transparent.
        const bool line =
            py >= font->GetUnderlinePosition() && py < font->GetUnderlinePosition() + font->GetUnderlineSize();
        EXPECT_EQ(cell.m_surface->GetPixel(CPoint(cell.m_rect.GetX(), cell.m_rect.GetY() + py)),
                  line ? 0xFFFFFFFFu : 0u)
            << py;
    }
    CFontRenderer::ResetGlyphCache();
}

TEST(EnumFontFaces, ListsInstalledFacesOnceThroughTheFilters)
{
    const std::string gothic = Sjis("IPAゴシック");
    const std::string mincho = Sjis("IPA明朝");
    auto has = [](const std::vector<std::string> &list, const std::string &name) {
        // Exactly one match, so a face listed twice fails.
        return std::count(list.begin(), list.end(), name) == 1;
    };
    // The seeded entry shows that EnumFontFaces appends to the list and leaves what is already
    // there.
    std::vector<std::string> all = {"kept"};
    EnumFontFaces(all, false, false, false, false);
    EXPECT_EQ(all[0], "kept");
    EXPECT_TRUE(has(all, gothic));
    EXPECT_TRUE(has(all, mincho));
    EXPECT_TRUE(has(all, "DejaVu Sans"));
    EXPECT_TRUE(has(all, "DejaVu Sans Mono"));
    const size_t count = all.size();
    // Faces already in the list are not added again, so another pass with other filters leaves its
    // size unchanged.
    EnumFontFaces(all, true, true, false, false);
    EXPECT_EQ(all.size(), count);

    std::vector<std::string> japanese;
    // With these filters only faces for Japanese text remain, so the western face is dropped.
    EnumFontFaces(japanese, false, true, false, true);
    EXPECT_TRUE(has(japanese, gothic));
    EXPECT_FALSE(has(japanese, "DejaVu Sans"));

    std::vector<std::string> fixed;
    EnumFontFaces(fixed, false, true, true, false);
    EXPECT_TRUE(has(fixed, gothic));
    EXPECT_TRUE(has(fixed, "DejaVu Sans Mono"));
    EXPECT_FALSE(has(fixed, "DejaVu Sans"));
    // The proportional Japanese face is left out of the fixed-pitch list.
    EXPECT_FALSE(has(fixed, Sjis("IPA Pゴシック")));

    std::vector<std::string> utf8;
    // Under the UTF-8 charset the face names come back in UTF-8, not Shift_JIS.
    EnumFontFaces(utf8, false, true, false, true, CHARSET::UTF8);
    EXPECT_TRUE(has(utf8, "IPAゴシック"));
}

// The engine starts reading the font configuration on a thread of its own while it boots: a font made meanwhile
// waits for that reading and finds the same faces, and waiting for the thread is safe whenever it is asked for.
TEST(CSystemFont, FontsReadAheadOnTheirOwnThreadAreTheSame)
{
    platform::StartLoadingSystemFonts();
    // A second start does nothing, as the comment on it says.
    platform::StartLoadingSystemFonts(); // once only
    LogCapture log;
    EXPECT_EQ(Make(Sjis("ＭＳ ゴシック"), 24)->GetFamily(), "IPAGothic");
    // Calling finish twice must be harmless, including after a font has already waited for the
    // loading.
    platform::FinishLoadingSystemFonts();
    platform::FinishLoadingSystemFonts();
    EXPECT_EQ(Make("Tahoma", 12)->GetFamily(), "DejaVu Sans");
    EXPECT_TRUE(log.lines.empty());
}

// A game that ends the process itself (a script's os.exit) while the fonts are read ahead exits as asked, not
// through an abort.
TEST(CSystemFontDeathTest, ExitWhileTheFontsAreReadAheadIsAnOrdinaryExit)
{
    // The block runs in a child process; std::exit while the loading thread may still be running
    // must end with code 3 rather than an abort.
    EXPECT_EXIT(
        {
            platform::StartLoadingSystemFonts();
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}
