/*
 * Tests the pre-rendered font format. CRenderedFontFile maps a character code to an entry of the
 * file's table and exposes that entry's bytes as a window with its own Read, Seek and Tell.
 * CRenderedFont decodes glyph images from those windows through PNG and JPEG loaders, and
 * CFontRenderer draws them. Test files are built with CRftWriter and written into a temporary
 * directory. Open, Create and GetGlyph return false on success.
 */
#include "text/CRenderedFont.h"
#include "text/CRenderedFontFile.h"

#include "../foundation/TempDirectory.h"
#include "RftWriter.h"
#include "files/CFileFactory.h"
#include "foundation/CPoint.h"
#include "graphics/CImageLoaders.h"
#include "graphics/CJpg.h"
#include "graphics/CPng.h"
#include "graphics/CSurface.h"
#include "support/LogCapture.h"
#include "text/CFontRenderer.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

// Makes count consecutive characters from first, so Bytes(3, 'a') is "abc"; each entry's content
// can then be checked byte for byte.
std::string Bytes(size_t count, char first)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += static_cast<char>(first + i);
    return out;
}

// Grey glyph images whose pixels tell the code and the position apart.
std::vector<uint8_t> GreyPattern(int width, int height, uint16_t code)
{
    // Each pixel is 7x + 13y + code, truncated to 8 bits: with code 0x41, pixel (2, 1) is 14 + 13
    // + 65 = 92.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(uint8_t(7 * x + 13 * y + code));
    return pixels;
}

// Copies h rows of w × bytesPerPixel bytes each and skips the padding up to the pitch, so
// comparisons see only the image.
std::vector<uint8_t> GlyphPixels(const CFont::CGlyph &g)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < g.h; ++i)
        out.insert(out.end(), g.bits + i * g.pitch, g.bits + i * g.pitch + g.w * g.bytesPerPixel);
    return out;
}

// Glyph entries are decoded through these loaders, PNG and JPEG.
std::shared_ptr<CImageLoaders> Loaders()
{
    auto loaders = std::make_shared<CImageLoaders>(std::make_shared<CFileFactory>());
    loaders->AddLoader(std::make_shared<CPng>());
    loaders->AddLoader(std::make_shared<CJpg>());
    return loaders;
}

// Fixture with a temporary directory for the test files and a plain file factory to open them.
class CRenderedFontFileTest : public ::testing::Test
{
protected:
    TempDirectory dir;
    std::shared_ptr<CFileFactory> files = std::make_shared<CFileFactory>();
};

} // namespace

// EntryIndex returns -1 for any code outside the ranges of the version. In version 1, 0x21 to 0x7E
// map to 0 to 93, so 0x41 is 32; 0xA1 follows at 94, and the 63 codes up to 0xDF bring 0x8140 to
// 157. Version 0 lacks 0x8140, so later codes sit one lower. Version 3 keeps index 0 for code 0,
// so everything sits one higher. In its UTF-8 table, 0x3042 − 33 = 12321, and after the 2048
// skipped surrogates 0xE000 − 2081 = 55263.
TEST(CRenderedFontFileTable, EntryIndicesFollowTheRangesOfEachVersion)
{
    struct Case
    {
        int version;
        bool utf8;
        uint16_t code;
        int index;
    };
    const Case cases[] = {
        {1, false, 0x41, 32},    {1, false, 0x21, 0},       {1, false, 0xA1, 94},      {1, false, 0x8140, 157},
        {1, false, 0x82A0, 509}, {1, false, 0x20, -1},      {1, false, 0x7F, -1},      {1, false, 0xA0, -1},
        {1, false, 0xA000, -1},  {1, false, 0xF9FC, 13179}, {1, false, 0xF9FD, -1},    {0, false, 0x82A0, 508},
        {0, false, 0x8140, -1},  {0, false, 0x41, 32},      {0, false, 0xF9FC, 13178}, {3, false, 0, 0},
        {3, false, 0x41, 33},    {3, false, 0x82A0, 510},   {3, false, 0xF9FC, 13180}, {3, true, 0, 0},
        {3, true, 0x41, 33},     {3, true, 0x3042, 12321},  {3, true, 0xE000, 55263},  {3, true, 0x20, -1},
        {3, true, 0x7F, -1},     {3, true, 0xD800, -1},     {3, true, 0xDFFF, -1},     {3, true, 0xFFFF, 63454},
        {2, false, 0x41, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CRenderedFontFile::EntryIndex(c.version, c.utf8, c.code), c.index)
            << c.version << (c.utf8 ? " utf8 " : " ") << std::hex << c.code;
}

TEST_F(CRenderedFontFileTest, OpensTheWindowOfACodesEntry)
{
    CRftWriter rft;
    rft.data['A'] = Bytes(40, 'a');
    rft.data[0x8140] = "space";
    dir.Write("font.rft", rft.Build());

    CRenderedFontFile view(files);
    // The window opened for 'A' is exactly its 40 bytes, and positions count from the start of the
    // entry.
    ASSERT_FALSE(view.Open("font.rft", 'A'));
    EXPECT_EQ(view.GetVersion(), 1);
    EXPECT_FALSE(view.IsColor32());
    EXPECT_EQ(view.GetSize(), 40);
    EXPECT_EQ(view.Tell(), 0);
    EXPECT_EQ(view.GetPath(), "");
    char buffer[100] = {};
    // Reads are clamped to the window: 40 of the 100 asked, then 0 at its end.
    EXPECT_EQ(view.Read(buffer, 100), 40);
    EXPECT_EQ(std::string(buffer, 40), Bytes(40, 'a'));
    EXPECT_EQ(view.Tell(), 40);
    EXPECT_EQ(view.Read(buffer, 100), 0);

    ASSERT_FALSE(view.Open("font.rft", 0x8140));
    EXPECT_EQ(view.Read(buffer, 100), 5);
    EXPECT_EQ(std::string(buffer, 5), "space");

    // A code whose entry is empty opens an empty window; a code outside the ranges does not open.
    ASSERT_FALSE(view.Open("font.rft", 'B'));
    EXPECT_EQ(view.GetSize(), 0);
    EXPECT_TRUE(view.Open("font.rft", 0x20));
    // Close after a failed Open reports -1 because nothing is open.
    EXPECT_EQ(view.Close(), -1);
}

TEST_F(CRenderedFontFileTest, SeekAndTellStayRelativeToTheWindow)
{
    CRftWriter rft;
    rft.data['A'] = Bytes(40, 'a');
    rft.data['B'] = Bytes(10, 'k');
    dir.Write("font.rft", rft.Build());
    CRenderedFontFile view(files);
    ASSERT_FALSE(view.Open("font", 'B')); // ".rft" is appended when the bare name does not open
    char c = 0;

    // Origins 0, 1 and 2 count from the start, the current position and the end of the window.
    // Position 3 of "klmnopqrst" is 'n', and −2 from the end is 8.
    EXPECT_EQ(view.Seek(3, 0), 0);
    EXPECT_EQ(view.Tell(), 3);
    EXPECT_EQ(view.Read(&c, 1), 1);
    EXPECT_EQ(c, 'n');
    EXPECT_EQ(view.Seek(-2, 2), 0);
    EXPECT_EQ(view.Tell(), 8);
    EXPECT_EQ(view.Seek(-3, 1), 0);
    EXPECT_EQ(view.Tell(), 5);
    // Leaving the window from the current position reports success and moves nothing.
    EXPECT_EQ(view.Seek(6, 1), 0);
    EXPECT_EQ(view.Tell(), 5);
    EXPECT_EQ(view.Seek(-6, 1), 0);
    EXPECT_EQ(view.Tell(), 5);
    EXPECT_EQ(view.Seek(5, 1), 0);
    EXPECT_EQ(view.Tell(), 10);
    // Other seeks may leave it: the position is then unknown and nothing is read.
    EXPECT_EQ(view.Seek(-1, 0), 0);
    EXPECT_EQ(view.Tell(), -1);
    EXPECT_EQ(view.Read(&c, 1), 0);
    EXPECT_EQ(view.Seek(1, 2), 0);
    EXPECT_EQ(view.Tell(), -1);
    // Any other origin counts from the start of the whole file.
    EXPECT_EQ(view.Seek(0, 5), 0);
    EXPECT_EQ(view.Tell(), -1);
    EXPECT_EQ(view.Read(&c, 1), 0);

    // A deep clone keeps the 10-byte window and shares the file position, so seeking the clone
    // moves the original's Tell.
    auto clone = std::static_pointer_cast<CRenderedFontFile>(view.Clone(true));
    EXPECT_EQ(clone->GetSize(), 10);
    EXPECT_EQ(clone->Seek(0, 0), 0);
    EXPECT_EQ(view.Tell(), 0); // the clone shares the open file
    // A shallow clone has no window.
    EXPECT_EQ(view.Clone(false)->GetSize(), 0);
    // Close succeeds once, empties the window, and fails on the second call.
    EXPECT_EQ(view.Close(), 0);
    EXPECT_EQ(view.GetSize(), 0);
    EXPECT_EQ(view.Close(), -1);
    // Opening with no code given fails.
    EXPECT_TRUE(view.Open("font.rft"));
}

TEST_F(CRenderedFontFileTest, RefusesUnknownMagicsAndMissingFiles)
{
    CRftWriter rft;
    rft.data['A'] = "x";
    // Upper case, a missing digit, an unknown digit and a foreign prefix are all refused.
    for (const char *magic : {"rft4", "RFT1", "rft", "pf0x"})
    {
        CRftWriter other = rft;
        other.magic = magic;
        dir.Write("bad.rft", other.Build());
        CRenderedFontFile view(files);
        EXPECT_TRUE(view.Open("bad.rft", 'A')) << magic;
    }
    // A two-byte file is too short to hold a magic.
    dir.Write("short.rft", "rf");
    CRenderedFontFile view(files);
    EXPECT_TRUE(view.Open("short.rft", 'A'));
    EXPECT_TRUE(view.Open("nothing", 'A'));

    // A name already ending in ".rft" is tried once more with a second ".rft".
    dir.Write("twice.rft.rft", rft.Build());
    EXPECT_FALSE(view.Open("twice.rft", 'A'));
}

TEST_F(CRenderedFontFileTest, EntriesOutsideTheFileAreRefused)
{
    CRftWriter rft;
    rft.data['A'] = Bytes(40, 'a');
    const std::string good = rft.Build();
    // A 4-byte magic, then 8-byte entries, with 'A' at index 32. As the edits below show, each
    // entry holds a 4-byte offset and then a 4-byte length.
    const size_t entryA = 4 + 8 * 32;

    std::string pastEnd = good;
    pastEnd[entryA + 4] = char(0x29); // length 41: one byte past the end of the file
    dir.Write("past.rft", pastEnd);
    std::string wrapping = good;
    for (int k = 0; k < 4; ++k)
        wrapping[entryA + k] = char(0xFF); // offset 0xFFFFFFFF
    dir.Write("wrap.rft", wrapping);
    // Cutting the file six bytes into the entry leaves its length incomplete.
    dir.Write("cut.rft", good.substr(0, entryA + 6)); // the table ends inside the entry

    for (const char *name : {"past.rft", "wrap.rft", "cut.rft"})
    {
        LogCapture log;
        CRenderedFontFile view(files);
        EXPECT_TRUE(view.Open(name, 'A')) << name;
        EXPECT_EQ(view.GetSize(), 0);
        // The failed open leaves an empty window, so a read returns 0 without touching the null
        // buffer.
        EXPECT_EQ(view.Read(nullptr, 10), 0);
    }
    CRenderedFontFile view(files);
    dir.Write("good.rft", good);
    EXPECT_FALSE(view.Open("good.rft", 'A'));
}

TEST_F(CRenderedFontFileTest, Rft3HeaderChoosesTheTableOncePerName)
{
    CRftWriter utf8;
    utf8.magic = "rft3";
    utf8.utf8 = true;
    // Entry 0 of a version 3 file holds the header text; only the exact spelling "UTF-8" selects
    // the UTF-8 table.
    utf8.data[0] = "[FONT]\r\nCHARSET=UTF-8\r\n";
    utf8.data[0x3042] = "hiragana";
    dir.Write("u.rft", utf8.Build());

    CRftWriter lower = utf8;
    lower.utf8 = false;
    lower.data[0] = "[FONT]\r\nCHARSET=utf-8\r\n";
    lower.data.erase(0x3042);
    lower.data[0x82A0] = "sjis";
    dir.Write("l.rft", lower.Build());

    CRenderedFontFile view(files);
    char buffer[16] = {};
    ASSERT_FALSE(view.Open("u.rft", 0x3042));
    EXPECT_EQ(view.GetVersion(), 3);
    EXPECT_EQ(std::string(buffer, size_t(view.Read(buffer, 16))), "hiragana");
    // A space has no entry in either table.
    EXPECT_TRUE(view.Open("u.rft", 0x20));
    ASSERT_FALSE(view.Open("l.rft", 0x82A0)); // "utf-8" in lower case is not UTF-8
    EXPECT_EQ(std::string(buffer, size_t(view.Read(buffer, 16))), "sjis");

    // The decision sticks to the name: a new file under it is still read with the first table.
    dir.Write("u.rft", lower.Build());
    // The UTF-8 table chosen for this name is still used, so the Shift_JIS code does not find the
    // entry the new file wrote.
    EXPECT_TRUE(view.Open("u.rft", 0x82A0));
}

TEST_F(CRenderedFontFileTest, ReadsAFileWrittenByAnIndependentWriter)
{
    // tests/text/fonts/make_rft.py
    const std::string name = std::string(TAVMERE_TEST_SOURCE_DIR) + "/text/fonts/sample_16.rft";
    CRenderedFont font(Loaders(), files);
    font.SetCharset(CHARSET::UTF8);
    // Cutting "_16.rft" leaves the face name; Create adds the size and the extension itself.
    ASSERT_FALSE(font.Create(name.substr(0, name.size() - 7), 128, 16, false, false, false));
    // Underline and strikeout metrics come from the file's header.
    EXPECT_EQ(font.GetUnderlinePosition(), 14);
    EXPECT_EQ(font.GetUnderlineSize(), 1);
    EXPECT_EQ(font.GetStrikeoutPosition(), 8);
    EXPECT_EQ(font.GetStrikeoutSize(), 2);
    EXPECT_FALSE(font.IsColor32());
    for (const auto &glyph : std::map<uint16_t, int>{{0x41, 8}, {0x3042, 16}, {0xE000, 16}, {0xFFFF, 4}})
    {
        CFont::CGlyph g;
        ASSERT_FALSE(font.GetGlyph(glyph.first, g)) << glyph.first;
        EXPECT_EQ(g.advance, glyph.second);
        EXPECT_EQ(g.height, 16);
        EXPECT_EQ(GlyphPixels(g), GreyPattern(glyph.second, 16, glyph.first)) << glyph.first;
    }
    CFont::CGlyph g;
    // A code with no entry is not a glyph.
    EXPECT_TRUE(font.GetGlyph(0x42, g));
    // A space without an entry still advances half the cell, 8 of 16, and has no bitmap.
    ASSERT_FALSE(font.GetGlyph(0x20, g));
    EXPECT_EQ(g.advance, 8);
    EXPECT_EQ(g.bits, nullptr);
}

TEST_F(CRenderedFontFileTest, AWrittenFontReadsBackGlyphForGlyph)
{
    for (const char *magic : {"rft0", "rft1", "rft3"})
    {
        SCOPED_TRACE(magic);
        CRftWriter rft;
        rft.magic = magic;
        if (rft.Version() == 3)
            rft.data[0] = "[FONT]\r\nCHARSET=Shift_JIS\r\n";
        std::map<uint16_t, int> widths;
        int width = 3;
        for (uint16_t code : {0x21, 0x41, 0x7E, 0xA1, 0xDF, 0x8141, 0x82A0, 0x889F, 0x9FFC, 0xE040, 0xEAA4, 0xF9FC})
        {
            widths[code] = width;
            rft.data[code] = EncodePng(width, 24, false, GreyPattern(width, 24, code));
            // Widths run 3, 5, 7 up to 25 over the twelve codes, so every glyph has a different
            // width.
            width = width % 24 + 2;
        }
        dir.Write(std::string("face_24.rft"), rft.Build());

        CRenderedFont font(Loaders(), files);
        ASSERT_FALSE(font.Create("face", 128, 24, false, false, false));
        EXPECT_EQ(font.GetFileName(), "face_24.rft");
        for (const auto &item : widths)
        {
            CFont::CGlyph g;
            ASSERT_FALSE(font.GetGlyph(item.first, g)) << std::hex << item.first;
            EXPECT_EQ(g.bytesPerPixel, 1);
            // Grey rows carry no padding, so the pitch equals the width.
            EXPECT_EQ(g.pitch, item.second);
            EXPECT_EQ(g.x, 0);
            EXPECT_EQ(g.y, 0);
            EXPECT_EQ(GlyphPixels(g), GreyPattern(item.second, 24, item.first)) << std::hex << item.first;
        }
        // Spaces without entries still advance ("rft0" has none for the full-width space); an empty entry is a
        // glyph the loaders cannot decode.
        CFont::CGlyph g;
        ASSERT_FALSE(font.GetGlyph(0x20, g));
        // The half-width space advances half of the 24-pixel cell.
        EXPECT_EQ(g.advance, 12);
        EXPECT_EQ(g.height, 24);
        EXPECT_EQ(g.bits, nullptr);
        // In version 0, 0x8140 has no entry and is taken as a full-width space advancing 24. The
        // other versions have an empty entry, which fails to decode.
        EXPECT_EQ(font.GetGlyph(0x8140, g), rft.Version() != 0);
        if (rft.Version() == 0)
        {
            EXPECT_EQ(g.advance, 24);
        }
        ASSERT_FALSE(font.GetGlyph(0x3000, g));
        EXPECT_EQ(g.advance, 24);
        EXPECT_TRUE(font.GetGlyph('B', g));
        font.SetCharset(CHARSET::UTF8);
        // The same value read as UTF-16 finds no glyph.
        EXPECT_TRUE(font.GetGlyph(0x8140, g));
    }
}

TEST_F(CRenderedFontFileTest, CreateNeedsTheFileOfFaceAndSize)
{
    CRftWriter rft;
    rft.data['A'] = EncodePng(2, 25, false, GreyPattern(2, 25, 'A'));
    dir.Write("face_25.rft", rft.Build());
    CRenderedFont font(Loaders(), files);
    // Only the file for size 25 exists, so size 24 fails.
    EXPECT_TRUE(font.Create("face", 128, 24, false, false, false));
    EXPECT_TRUE(font.Create("face", 128, 25, false, false, true)); // no 1-bit forms
    ASSERT_FALSE(font.Create("face", 128, 25, true, true, false));
    EXPECT_EQ(font.GetUnderlineSize(), 0);
    EXPECT_EQ(font.GetStrikeoutSize(), 0);
    CFont::CGlyph g;
    ASSERT_FALSE(font.GetGlyph(0x20, g));
    // A half-width space advances 13 in a cell of 25, half rounded up.
    EXPECT_EQ(g.advance, 13);
}

TEST_F(CRenderedFontFileTest, ColourFontsCarryBgraImagesAndRefuseGreyOnes)
{
    // Four BGRA pixels, with varied alpha values including 0.
    const std::vector<uint8_t> bgra = {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0, 1, 2, 3, 4};
    CRftWriter rft2;
    rft2.magic = "rft2";
    rft2.data['A'] = EncodePng(2, 2, true, bgra);
    rft2.data['B'] = EncodePng(2, 2, false, {1, 2, 3, 4});
    dir.Write("c_2.rft", rft2.Build());

    CRftWriter rft3;
    rft3.magic = "rft3";
    // Version 3 marks colour with COLOR_32=1 and can carry metrics; an unparsable position reads
    // as 0.
    rft3.data[0] = "[FONT]\nCOLOR_32=1\nUNDERSCORE_SIZE=2\nUNDERSCORE_POSITION=x\nSTRIKEOUT_SIZE=1\n";
    rft3.data['A'] = rft2.data['A'];
    rft3.data['B'] = rft2.data['B'];
    dir.Write("d_2.rft", rft3.Build());

    for (const char *face : {"c", "d"})
    {
        SCOPED_TRACE(face);
        CRenderedFont font(Loaders(), files);
        ASSERT_FALSE(font.Create(face, 128, 2, false, false, false));
        EXPECT_TRUE(font.IsColor32());
        CFont::CGlyph g;
        ASSERT_FALSE(font.GetGlyph('A', g));
        EXPECT_EQ(g.bytesPerPixel, 4);
        // Two pixels of four bytes each make an 8-byte row.
        EXPECT_EQ(g.pitch, 8);
        EXPECT_EQ(GlyphPixels(g), bgra);
        LogCapture log;
        // A grey image in a colour font is refused with one log line.
        EXPECT_TRUE(font.GetGlyph('B', g));
        EXPECT_EQ(log.lines.size(), 1u);
    }
    CRenderedFont font(Loaders(), files);
    ASSERT_FALSE(font.Create("d", 128, 2, false, false, false));
    EXPECT_EQ(font.GetUnderlineSize(), 2);
    EXPECT_EQ(font.GetUnderlinePosition(), 0); // not a number
    EXPECT_EQ(font.GetStrikeoutSize(), 1);
}

TEST_F(CRenderedFontFileTest, RendererDrawsPreRenderedGlyphs)
{
    CRftWriter rft;
    rft.data['A'] = EncodePng(2, 3, false, {255, 0, 128, 64, 0, 255});
    dir.Write("pre_3.rft", rft.Build());
    // Clears glyphs cached by other tests so that this font is really drawn.
    CFontRenderer::ResetGlyphCache();
    CFontRenderer renderer({std::make_shared<CRenderedFont>(Loaders(), files)}, std::make_shared<CSurfaceFactory>());
    ASSERT_FALSE(renderer.SetFont("pre", 128, 3, false, false, false, false, false));
    // The renderer writes each grey value into the alpha byte, with the requested colour 0x102030
    // in the other three channels.
    const auto cell = renderer.RenderGlyph('A', 0x102030, 0, 0);
    ASSERT_FALSE(cell.IsEmpty());
    EXPECT_EQ(cell.m_rect.GetWidth(), 2);
    EXPECT_EQ(cell.m_rect.GetHeight(), 3);
    const uint32_t alphas[] = {255, 0, 128, 64, 0, 255};
    // Pixel i sits at column i % 2 and row i / 2, offset by the origin of the cell.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(cell.m_surface->GetPixel(CPoint(cell.m_rect.GetX() + i % 2, cell.m_rect.GetY() + i / 2)),
                  alphas[i] << 24 | 0x102030);
    CFontRenderer::ResetGlyphCache();
}
