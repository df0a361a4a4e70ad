/*
 * Tests the font that draws glyphs through FreeType. They check that glyphs from three faces at
 * three sizes fit inside their cells, the baseline and advance values, that Shift_JIS and EUC
 * codes are converted before lookup, how a left overhang is placed, that monochrome requests and
 * unusable files are refused, and that objects share the bytes of one face name. Create and
 * GetGlyph return false on success, so success is asserted with ASSERT_FALSE and refusal with
 * EXPECT_TRUE. Each test builds its own CFreeTypeFont over a file factory.
 */
#include "text/CFreeTypeFont.h"

#include "../foundation/TempDirectory.h"
#include "FontTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

// A bitmap-only font (BDF): FreeType opens it, but it has no em square.
const char kBitmapFont[] = "STARTFONT 2.1\nFONT -test-fixed-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
                           "SIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 2\nFONT_ASCENT 8\nFONT_DESCENT 0\n"
                           "ENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 0\n"
                           "BITMAP\nFF\n81\n81\n81\n81\n81\n81\nFF\nENDCHAR\nENDFONT\n";

} // namespace

TEST(CFreeTypeFont, DrawsGlyphsInsideTheirCellsAtTheRequestedCellHeight)
{
    // One font file and the codes to check in it, covering Latin capitals, descenders, kana, kanji
    // and full- and half-width punctuation.
    struct Face
    {
        const char *file;
        std::vector<uint16_t> codes; // UTF-16 units
    };
    const Face faces[] = {
        {kIpaGothicFile, {'A', 'g', 'j', 'Q', '_', 0x3042, 0x4E00, 0x9F8D, 0x3002, 0xFF71, 0x300C}},
        {kIpaMinchoFile, {'A', 'y', 0x3042, 0x9B31}},
        {kDejaVuSansFile, {'A', 'J', 'T', 'g', 'j', 0xC5}},
    };
    for (const Face &face : faces)
    {
        // Each face is created at three cell heights; a fresh object per size keeps the sizes from
        // affecting each other.
        for (uint8_t size : {uint8_t(12), uint8_t(24), uint8_t(48)})
        {
            CFreeTypeFont font(std::make_shared<CFileFactory>());
            font.SetCharset(CHARSET::UTF8);
            // A true sixth argument asks for a monochrome face, which is refused (see
            // MonochromeAndMissingFilesAreRefused).
            ASSERT_FALSE(font.Create(face.file, 128, size, false, false, false)) << face.file;
            EXPECT_EQ(font.GetSize(), size);
            EXPECT_EQ(font.GetUnderlineSize(), 0);
            EXPECT_EQ(font.GetStrikeoutSize(), 0);
            for (uint16_t code : face.codes)
            {
                // Tags every failure below with face, size and code, because one loop checks
                // dozens of glyphs.
                SCOPED_TRACE(std::string(face.file) + " size " + std::to_string(size) + " code " +
                             std::to_string(code));
                CFont::CGlyph g;
                ASSERT_FALSE(font.GetGlyph(code, g));
                // Glyphs come back as 8-bit coverage, one byte per pixel.
                EXPECT_EQ(g.bytesPerPixel, 1);
                EXPECT_GE(g.x, 0);
                EXPECT_GE(g.y, 0);
                // The bitmap must lie wholly inside its cell: right edge within the advance,
                // bottom edge within the cell height.
                EXPECT_GE(g.advance, g.x + g.w);
                EXPECT_GE(g.height, g.y + g.h);
                EXPECT_GE(g.height, size);
                // The cell may grow past the requested size by at most a quarter, so size 48
                // allows heights 48 to 60 and size 12 allows 12 to 15.
                EXPECT_LE(g.height, size + size / 4);
                EXPECT_GT(g.w, 0);
                // A row may be padded, so the pitch can exceed the width but never fall short of
                // it.
                EXPECT_GE(g.pitch, g.w);
                // The baseline lies inside the cell, and a capital stands on it.
                EXPECT_GT(font.GetBaseline(), size / 2);
                // Strictly between half the cell and the full cell: at size 24 the baseline must
                // be 13 to 23.
                EXPECT_LT(font.GetBaseline(), size);
                if (code == 'A')
                {
                    // The tolerance grows with the size: 1 pixel at 12, 2 at 24 and 3 at 48,
                    // because integer division makes 12 / 24 zero.
                    EXPECT_NEAR(g.y + g.h, font.GetBaseline(), 1 + size / 24);
                }
            }
        }
    }
}

TEST(CFreeTypeFont, BaselineAndFullWidthAdvanceOfIpaGothic)
{
    // IPAGothic: ascender 1802, descender -246 of 2048 units: at a cell of 24 the em is 24 pixels.
    CFreeTypeFont font(std::make_shared<CFileFactory>());
    font.SetCharset(CHARSET::UTF8);
    ASSERT_FALSE(font.Create(kIpaGothicFile, 128, 24, false, false, false));
    // 1802 × 24 = 43248, and 43248 / 2048 truncates to 21.
    EXPECT_EQ(font.GetBaseline(), 1802 * 24 / 2048);
    CFont::CGlyph g;
    ASSERT_FALSE(font.GetGlyph(0x4E00, g));
    // A full-width ideograph advances one em, 24 pixels, and a Latin capital half of that.
    EXPECT_EQ(g.advance, 24);
    ASSERT_FALSE(font.GetGlyph('A', g));
    EXPECT_EQ(g.advance, 12);
}

TEST(CFreeTypeFont, ConvertsShiftJisAndEucCodesBeforeTheLookup)
{
    // A fresh font per call isolates each charset. The advance is paired with Pixels(g), so two
    // lookups compare equal only when both match.
    auto glyphOf = [](int charset, uint16_t code) {
        CFreeTypeFont font(std::make_shared<CFileFactory>());
        font.SetCharset(charset);
        EXPECT_FALSE(font.Create(kIpaGothicFile, 128, 24, false, false, false));
        CFont::CGlyph g;
        EXPECT_FALSE(font.GetGlyph(code, g));
        return std::make_pair(g.advance, Pixels(g));
    };
    const auto hiragana = glyphOf(CHARSET::UTF8, 0x3042);
    // The same hiragana reached through its Shift_JIS and its EUC code.
    EXPECT_EQ(glyphOf(CHARSET::SJIS, 0x82A0), hiragana);
    EXPECT_EQ(glyphOf(CHARSET::EUC, 0xA4A2), hiragana);
    // The Shift_JIS value read as UTF-16 is another character, so conversion depends on the
    // charset and not on the value alone.
    EXPECT_NE(glyphOf(CHARSET::UTF8, 0x82A0), hiragana);
    EXPECT_EQ(glyphOf(CHARSET::SJIS, 'A'), glyphOf(CHARSET::UTF8, 'A'));
    // Half-width katakana are single bytes of Shift_JIS, yet not Latin-1.
    EXPECT_EQ(glyphOf(CHARSET::SJIS, 0xB1), glyphOf(CHARSET::UTF8, 0xFF71));
}

TEST(CFreeTypeFont, PlacesABitmapLeftOfThePenAtZeroAndWidensTheCell)
{
    // DejaVu Sans 'J' reaches two pixels left of the pen at a cell of 24.
    CFreeTypeFont font(std::make_shared<CFileFactory>());
    ASSERT_FALSE(font.Create(kDejaVuSansFile, 128, 24, false, false, false));
    CFont::CGlyph g;
    ASSERT_FALSE(font.GetGlyph('J', g));
    // With the overhang moved to x = 0, the advance equals the bitmap width rather than the
    // narrower advance of the face.
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.advance, g.w);
    EXPECT_GT(g.w, 6);
}

TEST(CFreeTypeFont, MonochromeAndMissingFilesAreRefused)
{
    CFreeTypeFont font(std::make_shared<CFileFactory>());
    // A monochrome request fails before any face is kept.
    EXPECT_TRUE(font.Create(kIpaGothicFile, 128, 24, false, false, true));
    EXPECT_FALSE(font.HasFace());
    EXPECT_TRUE(font.Create("no such font.ttf", 128, 24, false, false, false));

    // A refused name leaves the face that was there.
    ASSERT_FALSE(font.Create(kIpaGothicFile, 128, 24, false, false, false));
    // The failed name at size 30 leaves both the face and the size of 24 in place, and glyphs
    // still come from it.
    EXPECT_TRUE(font.Create("no such font.ttf", 128, 30, false, false, false));
    EXPECT_TRUE(font.HasFace());
    EXPECT_EQ(font.GetSize(), 24);
    CFont::CGlyph g;
    EXPECT_FALSE(font.GetGlyph('A', g));
}

TEST(CFreeTypeFont, FilesFreeTypeCannotUseFailWithALogLine)
{
    TempDirectory dir;
    dir.Write("notes.txt", "not a font at all");
    dir.Write("bitmap.bdf", kBitmapFont);
    // A plain text file and a bitmap-only font both reach FreeType and are refused there.
    for (const char *name : {"notes.txt", "bitmap.bdf"})
    {
        LogCapture log;
        CFreeTypeFont font(std::make_shared<CFileFactory>());
        EXPECT_TRUE(font.Create(name, 128, 24, false, false, false)) << name;
        EXPECT_FALSE(font.HasFace());
        // No face bytes are held once Create fails.
        EXPECT_EQ(font.GetFaceBytes(), nullptr);
        CFont::CGlyph g;
        EXPECT_TRUE(font.GetGlyph('A', g));
        // Exactly one log line per refused file, and it carries the file name.
        ASSERT_EQ(log.lines.size(), 1u) << name;
        EXPECT_NE(log.lines[0].text.find(name), std::string::npos);
    }
}

TEST(CFreeTypeFont, ObjectsShareTheBytesOfOneFaceName)
{
    // The counting factory records how many times each name was opened.
    auto files = std::make_shared<CCountingFileFactory>();
    auto first = std::make_unique<CFreeTypeFont>(files);
    CFreeTypeFont second(files);
    ASSERT_FALSE(first->Create(kIpaGothicFile, 128, 24, false, false, false));
    ASSERT_FALSE(second.Create(kIpaGothicFile, 128, 16, false, false, false));
    // Two objects at different sizes opened the file only once and hold the same byte buffer.
    EXPECT_EQ(files->opens[kIpaGothicFile], 1);
    EXPECT_EQ(first->GetFaceBytes(), second.GetFaceBytes());

    // Sizes stay apart: each object has its own face.
    CFont::CGlyph g;
    ASSERT_FALSE(first->GetGlyph(0x82A0, g));
    EXPECT_EQ(g.height, 24);
    ASSERT_FALSE(second.GetGlyph(0x82A0, g));
    EXPECT_EQ(g.height, 16);

    const auto *bytes = second.GetFaceBytes().get();
    // Dropping the first holder leaves the buffer alive, because the second object still refers to
    // it.
    first.reset();
    EXPECT_EQ(second.GetFaceBytes().get(), bytes);
    ASSERT_FALSE(second.GetGlyph(0x82A0, g));
    EXPECT_GT(g.w, 0);

    // The only holder reads the file again for another size.
    ASSERT_FALSE(second.Create(kIpaGothicFile, 128, 20, false, false, false));
    EXPECT_EQ(files->opens[kIpaGothicFile], 2);
    ASSERT_FALSE(second.GetGlyph(0x82A0, g));
    EXPECT_EQ(g.height, 20);
}
