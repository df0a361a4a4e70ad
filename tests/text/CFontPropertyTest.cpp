/*
 * Tests CFontProperty, a text layer record that takes tag parameters through Parse, writes them
 * back as a comma text with ToString, and saves and loads each field under a numbered id through
 * CSerializer. Fields flattens a whole record into one tuple, and Unusual sets every field away
 * from its default. Together they let one assertion show any field that a parse, text round trip,
 * archive round trip or copy drops or alters. PairsOf splits ToString's output back into the
 * key/value map that Parse takes. The tests also cover the defaults, how each kind of value is
 * converted, the fixed-point scales, the additive style words, and the clamping of layout numbers.
 */
#include "text/CFontProperty.h"

#include "../foundation/SerializerTestUtil.h"
#include "foundation/CSerializer.h"
#include "foundation/StringUtil.h"
#include "graphics/LayerProperties.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace tavmere;
using namespace tavmere_test;
using STYLE = CTextLayer::CProperty::STYLE;

namespace
{

// "ＭＳ ゴシック" in code page 932.
const std::string kGothicSjis = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";

// Every field of the record, so that two records can be compared in one assertion.
auto Fields(const CTextLayer::CProperty &p)
{
    // The layer mode goes in as int and the style through FlagBits, so every tuple element is a
    // plain value that compares with == and !=.
    return std::make_tuple(p.m_left, p.m_top, p.m_width, p.m_height, p.m_entireAnchorX, p.m_entireAnchorY,
                           p.m_anchorCenter, p.m_entireAlpha, p.m_entireXScale, p.m_entireYScale, p.m_entireRotate,
                           int(p.m_layerMode), p.m_visible, p.m_alpha, p.m_xScale, p.m_yScale, p.m_rotate, p.m_face,
                           p.m_rubyFace, p.m_size, p.m_rubySize, p.m_spaceTop, p.m_spaceMiddle, p.m_spaceBottom,
                           p.m_kerning, p.m_rubyKerning, p.m_color, p.m_shadowColor, p.m_outlineColor, p.m_align,
                           FlagBits(p.m_style), p.m_vertical, p.m_hung);
}

// A record with every field away from its default.
CFontProperty Unusual()
{
    // These values are chosen so that a text or archive round trip that loses a field makes Fields
    // differ.
    CFontProperty p;
    p.m_left = -5;
    p.m_top = 7;
    p.m_width = 300;
    p.m_height = 200;
    p.m_entireAnchorX = 11;
    p.m_entireAnchorY = -12;
    p.m_anchorCenter = false;
    p.m_entireAlpha = 128;
    // Scales are 16.16 fixed point: 0x18000 is 150 percent and 0x8000 is 50, as
    // StoresScalesAsFixedPoint shows for 150.
    p.m_entireXScale = 0x18000;
    p.m_entireYScale = 0x8000;
    p.m_entireRotate = 45;
    p.m_layerMode = IDisplayObject::SCREEN;
    p.m_visible = false;
    p.m_alpha = 17;
    p.m_xScale = 0x20000;
    p.m_yScale = 0x4000;
    p.m_rotate = -90;
    // This face holds a comma, which ToString writes unescaped, so the text round trip test
    // replaces it first.
    p.m_face = "a,b";
    p.m_rubyFace = "ruby";
    p.m_size = 200;
    p.m_rubySize = 12;
    p.m_spaceTop = 1;
    p.m_spaceMiddle = 2;
    p.m_spaceBottom = 3;
    p.m_kerning = -2;
    p.m_rubyKerning = 4;
    p.m_color = 0xFF0000;
    p.m_shadowColor = 0x00FF00;
    p.m_outlineColor = 0x0000FF;
    p.m_align = CTextLayer::CProperty::ALIGN_EQUALIZE;
    p.m_style = STYLE::BOLD | STYLE::UNDERLINE | STYLE::SHADOW;
    p.m_vertical = true;
    p.m_hung = false;
    return p;
}

// The pairs of a comma text after its leading "font", with "\," taken as a comma inside a value (the way the
// scenario reads such a list back as tag parameters).
CFontProperty::ParameterMap PairsOf(const std::string &text)
{
    std::vector<std::string> tokens;
    // The backslash escape keeps a value such as "bold\,italic" as one token, which PairsOf then
    // returns as "bold,italic".
    SplitTokens(text.c_str(), tokens, ",", "\\");
    CFontProperty::ParameterMap map;
    // Every ToString result begins with the keyword font, before the first key.
    EXPECT_EQ(tokens.at(0), "font");
    // The loop stops before a key that has no value after it. Reading a missing key later through
    // operator[] gives an empty string.
    for (size_t i = 1; i + 1 < tokens.size(); i += 2)
        map[tokens[i]] = tokens[i + 1];
    return map;
}

} // namespace

TEST(CFontPropertyDefaults, RecordStartsWithTheDocumentedValues)
{
    const CFontProperty p;
    EXPECT_EQ(p.m_face, kGothicSjis);
    EXPECT_EQ(p.m_rubyFace, kGothicSjis);
    // Colours are written as upper-case hex with 0x, scales as percent, and flags as 1 or 0. The
    // empty style leaves the text ending in "style,".
    EXPECT_EQ(p.ToString(),
              "font,left,0,top,0,width,640,height,480,entirealpha,255,entireanchorx,0,entireanchory,0,entirerotate,0,"
              "alpha,255,rotate,0,size,24,rubysize,8,spacetop,0,spacemiddle,0,spacebottom,0,kerning,0,rubykerning,0,"
              "entirexscale,100,entireyscale,100,xscale,100,yscale,100,color,0xFFFFFF,shadowcolor,0x0,"
              "outlinecolor,0x0,face," +
                  kGothicSjis + ",rubyface," + kGothicSjis +
                  ",anchorcenter,1,visible,1,vertical,0,hung,1,layermode,normal,align,left,style,");
}

TEST(CFontPropertyParse, ConvertsEachKindOfValue)
{
    struct Case
    {
        const char *key;
        const char *value;
        const char *written; // the pair's value in ToString afterwards
    };
    // Numbers are read leniently: leading spaces are skipped, a trailing "px" is ignored, "abc"
    // gives 0 and "+3" is accepted. Size keeps its low byte, so 300 & 0xFF = 44 and -1 becomes
    // 255. For xscale 33, 33 * 65536 / 100 = 21626.88 is stored as 21626, and 21626 * 100 / 65536
    // = 32.99 is written back as 32. Colours are read as hex with or without 0x. Keywords are
    // case-sensitive. A face keeps its spaces.
    const Case cases[] = {
        {"size", "300", "44"}, // low 8 bits
        {"size", "-1", "255"},
        {"rubysize", "12px", "12"},
        {"left", "  -7", "-7"},
        {"alpha", "abc", "0"},
        {"kerning", "+3", "3"},
        {"xscale", "150", "150"},
        {"xscale", "33", "32"}, // 21626 back to percent truncates
        {"entireyscale", "-50", "-50"},
        {"color", "ff0000", "0xFF0000"},
        {"color", "0xff0000", "0xFF0000"},
        {"shadowcolor", "  1a2b", "0x1A2B"},
        {"outlinecolor", "zz", "0x0"},
        {"color", "0x12345678", "0x12345678"}, // the top byte is kept, only drawing ignores it
        {"anchorcenter", "0", "0"},
        {"visible", "2", "1"},
        {"vertical", "x", "0"},
        {"hung", "0", "0"},
        {"layermode", "add", "add"},
        {"layermode", "multiply", "multiply"},
        {"layermode", "screen", "screen"},
        {"layermode", "Add", "normal"}, // unknown keywords change nothing
        {"align", "equalize", "equalize"},
        {"align", "centre", "left"},
        {"rubyface", "  x ", "  x "},
    };
    for (const Case &c : cases)
    {
        CFontProperty p;
        // A fresh record for each case, so only the key under test differs from the default
        // written text.
        p.Parse({{c.key, c.value}});
        EXPECT_EQ(PairsOf(p.ToString())[c.key], c.written) << c.key << "=" << c.value;
    }
}

TEST(CFontPropertyParse, EveryParameterNameIsAKeyParseReads)
{
    const std::vector<std::string> names = CFontProperty::GetParameterNames();
    // There are 33 names, one for each element Fields compares.
    EXPECT_EQ(names.size(), 33u);
    for (const std::string &name : names)
    {
        // Some value of each kind moves the field away from its default.
        bool read = false;
        // The values cover every field kind: 7 moves numbers, faces and flags that default to 0; 0
        // moves flags that default to 1; center and add move the keywords; bold moves the style.
        for (const char *value : {"7", "0", "center", "bold", "add", "X"})
        {
            CFontProperty parsed;
            parsed.Parse({{name, value}});
            read = read || Fields(parsed) != Fields(CFontProperty());
        }
        EXPECT_TRUE(read) << name;
    }
}

TEST(CFontPropertyToString, WritesACommaInsideAFaceAsItIs)
{
    CFontProperty p;
    p.Parse({{"face", "a,b"}});
    EXPECT_EQ(p.m_face, "a,b");
    // The face is written raw, so PairsOf would split "a,b" into two tokens. Only a substring
    // search can check it.
    EXPECT_NE(p.ToString().find(",face,a,b,rubyface,"), std::string::npos);
}

TEST(CFontPropertyParse, StoresScalesAsFixedPoint)
{
    CFontProperty p;
    // A negative percent keeps its sign: -150 becomes -0x18000.
    p.Parse({{"xscale", "150"}, {"yscale", "33"}, {"entirexscale", "100"}, {"entireyscale", "-150"}});
    EXPECT_EQ(p.m_xScale, 0x18000);
    EXPECT_EQ(p.m_yScale, 21626);
    EXPECT_EQ(p.m_entireXScale, 0x10000);
    EXPECT_EQ(p.m_entireYScale, -0x18000);
}

TEST(CFontPropertyParse, AbsentKeysKeepTheirValues)
{
    CFontProperty p = Unusual();
    // An unknown key and "Size", which differs from size only in case, both leave the record
    // unchanged.
    p.Parse({{"unknown", "1"}, {"Size", "3"}});
    EXPECT_EQ(Fields(p), Fields(Unusual()));
}

TEST(CFontPropertyParse, StyleWordsOnlyAddBits)
{
    CFontProperty p;
    p.m_style = STYLE::ITALIC;
    // Style words OR bits into the existing style, and ToString writes them in its own fixed
    // order, not in input order.
    p.Parse({{"style", "bold"}});
    EXPECT_EQ(p.m_style, STYLE::ITALIC | STYLE::BOLD);
    EXPECT_EQ(PairsOf(p.ToString())["style"], "bold,italic");
    EXPECT_NE(p.ToString().find(",style,bold\\,italic"), std::string::npos);

    // "outline_shadow" sets both OUTLINE and SHADOW. An unknown word is skipped and the known
    // words around it still apply. An empty value then clears nothing.
    p.Parse({{"style", "outline_shadow,nonsense,strikeout"}});
    EXPECT_EQ(p.m_style, STYLE::ITALIC | STYLE::BOLD | STYLE::OUTLINE | STYLE::SHADOW | STYLE::STRIKEOUT);
    p.Parse({{"style", ""}});
    EXPECT_EQ(p.m_style, STYLE::ITALIC | STYLE::BOLD | STYLE::OUTLINE | STYLE::SHADOW | STYLE::STRIKEOUT);

    CFontProperty all;
    all.Parse({{"style", "strikeout,underline,italic,bold,outline,shadow,single"}});
    // With all seven words, the bits sum to 127.
    EXPECT_EQ(FlagBits(all.m_style), 127);
    EXPECT_EQ(PairsOf(all.ToString())["style"], "single,shadow,outline,bold,italic,underline,strikeout");
}

TEST(CFontPropertyToString, LeavesOutModesAndAlignmentsWithoutAKeyword)
{
    CFontProperty p;
    // COLORKEY and align 4 have no keyword, so both pairs are omitted. The text then ends with the
    // 14 characters ",hung,1,style,".
    p.m_layerMode = IDisplayObject::COLORKEY;
    p.m_align = 4;
    const std::string text = p.ToString();
    EXPECT_EQ(text.find("layermode"), std::string::npos);
    EXPECT_EQ(text.find("align"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 14), ",hung,1,style,");
}

TEST(CFontPropertyToString, ParsesBackToTheSameRecord)
{
    CFontProperty source = Unusual();
    source.m_face = "face"; // a comma in a face is not escaped, so only comma-free faces survive the trip
    source.m_xScale = PercentToFixed(250);
    source.m_yScale = PercentToFixed(-75);
    source.m_entireXScale = PercentToFixed(25); // quarters are exact in 16.16; other percents lose one on the way back
    source.m_entireYScale = PercentToFixed(1000);
    CFontProperty copy;
    // Parsing starts from a default record, so every field of copy must come from the text itself.
    copy.Parse(PairsOf(source.ToString()));
    EXPECT_EQ(Fields(copy), Fields(source));
}

TEST(CFontPropertyArchive, WritesEveryFieldUnderItsIdWithItsWidth)
{
    const CFontProperty p = Unusual();
    CSerializer archive;
    p.Save(archive);
    const Bytes block = ToBytes(archive.GetBuffer());

    // (id, encoded value) in the order the fields are written.
    auto b = [](uint8_t v) { return Bytes{v}; };
    auto s = [](const std::string &t) { return Cat({U32(uint32_t(t.size())), Text(t)}); };
    // Integers are 4 bytes and flags one byte, as are size and rubysize. Strings are a 4-byte
    // length followed by their bytes. SCREEN is written as 4, ALIGN_EQUALIZE as 3, and
    // BOLD|UNDERLINE|SHADOW as 8|32|2.
    const std::vector<std::pair<uint32_t, Bytes>> written = {
        {3, U32(uint32_t(-5))},
        {4, U32(7)},
        {5, U32(300)},
        {6, U32(200)},
        {10, U32(128)},
        {7, U32(11)},
        {8, U32(uint32_t(-12))},
        {9, b(0)},
        {11, U32(0x18000)},
        {12, U32(0x8000)},
        {13, U32(45)},
        {14, U32(4)},
        {15, b(0)},
        {16, U32(17)},
        {17, U32(0x20000)},
        {18, U32(0x4000)},
        {19, U32(uint32_t(-90))},
        {1, s("a,b")},
        {2, s("ruby")},
        {20, b(200)},
        {21, b(12)},
        {22, U32(1)},
        {23, U32(2)},
        {24, U32(3)},
        {33, U32(uint32_t(-2))},
        {34, U32(4)},
        {25, U32(0xFF0000)},
        {26, U32(0x00FF00)},
        {27, U32(0x0000FF)},
        {28, U32(3)},
        {29, U32(8 | 32 | 2)},
        {30, b(1)},
        {31, b(0)},
    };
    std::map<uint32_t, uint32_t> positions;
    Bytes values;
    // The directory is a 4-byte count followed by an (id, offset) pair of 8 bytes per field. For
    // 33 fields it is 4 + 8 * 33 = 268 bytes, so the first value, id 3, starts at offset 268.
    const uint32_t header = 4 + 8 * uint32_t(written.size());
    for (const auto &field : written)
    {
        positions[field.first] = header + uint32_t(values.size());
        values.insert(values.end(), field.second.begin(), field.second.end());
    }
    Bytes expected = U32(uint32_t(written.size()));
    // std::map orders the directory by id, while the values stay in the order they were written.
    for (const auto &entry : positions)
        expected = Cat({expected, U32(entry.first), U32(entry.second)});
    expected = Cat({expected, values});
    EXPECT_EQ(block, expected);

    CFontProperty loaded;
    CSerializer reader;
    reader.SetBuffer(ToMemory(block));
    loaded.Load(reader);
    EXPECT_EQ(Fields(loaded), Fields(p));
}

TEST(CFontPropertyArchive, MissingFieldsKeepTheirValues)
{
    // An older record: only the face and the size.
    CSerializer writer;
    // Only two ids are present, so Load must leave every other field as Unusual set it.
    writer.WriteString("old", CFontProperty::FIELD_FACE);
    writer.WriteByte(uint8_t(30), CFontProperty::FIELD_SIZE);
    CFontProperty p = Unusual();
    CSerializer reader;
    reader.SetBuffer(writer.GetBuffer());
    p.Load(reader);

    CFontProperty expected = Unusual();
    expected.m_face = "old";
    expected.m_size = 30;
    EXPECT_EQ(Fields(p), Fields(expected));
    // Kerning uses ids 33 and 34, the highest ids, so it is checked on its own as well.
    EXPECT_EQ(p.m_kerning, -2);
    EXPECT_EQ(p.m_rubyKerning, 4);
}

// Line layout adds box widths, kernings and spaces in int: values near the int range from a script or a damaged
// save are held where no sum can overflow; ordinary values pass unchanged.
TEST(CFontPropertyBounds, LayoutNumbersFromTagsAndSavesAreHeldInsideTheirRange)
{
    CFontProperty parsed;
    // Kerning, width and spacetop are clamped to ±(1 << 20) = ±1048576, so 1048577 becomes
    // 1048576. The ordinary left of -5 passes through unchanged.
    parsed.Parse({{"kerning", "2147483647"}, {"width", "-2147483648"}, {"spacetop", "1048577"}, {"left", "-5"}});
    EXPECT_EQ(parsed.m_kerning, 1 << 20);
    EXPECT_EQ(parsed.m_width, -(1 << 20));
    EXPECT_EQ(parsed.m_spaceTop, 1 << 20);
    EXPECT_EQ(parsed.m_left, -5);

    CSerializer writer;
    // Load applies the same bound to values read from an archive, while 640 passes through
    // unchanged.
    writer.WriteInt32(INT32_MAX, CFontProperty::FIELD_RUBY_KERNING);
    writer.WriteInt32(INT32_MIN, CFontProperty::FIELD_HEIGHT);
    writer.WriteInt32(640, CFontProperty::FIELD_WIDTH);
    CSerializer reader;
    reader.SetBuffer(writer.GetBuffer());
    CFontProperty loaded;
    loaded.Load(reader);
    EXPECT_EQ(loaded.m_rubyKerning, 1 << 20);
    EXPECT_EQ(loaded.m_height, -(1 << 20));
    EXPECT_EQ(loaded.m_width, 640);
}

TEST(CFontPropertyCopy, CopiesTheRecordBothWays)
{
    const CFontProperty p = Unusual();
    // Assigning to the base CProperty keeps every field compared, and constructing CFontProperty
    // from it restores them all.
    CTextLayer::CProperty plain = p;
    EXPECT_EQ(Fields(plain), Fields(p));
    CFontProperty back(plain);
    EXPECT_EQ(Fields(back), Fields(p));
    CFontProperty assigned;
    assigned = back;
    EXPECT_EQ(Fields(assigned), Fields(p));
}
