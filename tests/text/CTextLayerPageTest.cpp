// Whole pages: a page of ruby text drawn through the software renderer and read back pixel by pixel, and a
// half-shown page saved (its printed units, text settings and tween lists) and loaded again by replaying it,
// compared unit by unit.
#include "text/TextLayerTestSupport.h"

#include "engine/CSaveData.h"
#include "foundation/CSerializer.h"
#include "graphics/ILayer.h"
#include "graphics/support/SoftwareScreen.h"
#include "text/CFontProperty.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

uint32_t Rgb(const std::shared_ptr<CSurface> &shot, int x, int y)
{
    const uint8_t *p = shot->GetLine(y) + x * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

} // namespace

TEST(CTextLayerPage, RubyPageDrawnThroughTheSoftwareRenderer)
{
    CTweenRegistryGuard tweens;
    CFontRenderer::ResetGlyphCache();
    test::CSoftwareScreen screen{160, 80};
    ASSERT_FALSE(screen.Init()) << "no headless window with the software renderer";
    auto layer = std::make_shared<CLinkableTextLayer>(MakeFixedRenderer(), screen.chain.GetLayerFactory(),
                                                      screen.chain.GetSurfaceFactory());
    CTextLayer::CProperty &p = layer->GetProperty();
    p.m_left = 10;
    p.m_top = 10;
    p.m_width = 140;
    p.m_height = 80;
    p.m_size = 24;
    p.m_rubySize = 12;
    p.m_color = 0xFF0000;
    // Base 漢字 is 48 wide, ruby かな 24: the ruby stands at 8 and 28 inside the block (gap 24 / 3).
    ASSERT_GT(layer->PrintUnit(Sjis("漢字").c_str(), Sjis("かな").c_str()), 0);
    // A second block in green at half alpha, and one without ruby on the next line.
    p.m_color = 0x00FF00;
    p.m_alpha = 128;
    layer->Print(Sjis("あ\n").c_str());
    p.m_color = 0x0000FF;
    p.m_alpha = 255;
    layer->Print(Sjis("い").c_str());

    const auto shot = screen.Frame([&] { layer->Draw(CMatrix2D(), 255.0f); });
    struct Case
    {
        const char *what;
        int x, y;
        uint32_t rgb;
    };
    // The software kernels divide by 256: an opaque glyph over black reaches 254, one at alpha 128 reaches 126.
    const uint32_t kRed = 0xFE0000, kBlue = 0x0000FE, kHalfGreen = 0x007E00;
    // Glyph boxes are one pixel inside their cells. Block 1: cells 10..57 wide; ruby row y 10..21, base row 22..45.
    const Case cases[] = {
        {"first base glyph", 11, 23, kRed},
        {"first base glyph, far corner", 32, 44, kRed},
        {"base cell border", 10, 22, 0},
        {"second base glyph", 35, 30, kRed},
        {"first ruby glyph", 19, 11, kRed},
        {"first ruby glyph, far corner", 28, 20, kRed},
        {"before the spread ruby", 17, 15, 0},
        {"between the ruby characters", 33, 15, 0},
        {"second ruby glyph", 39, 15, kRed},
        {"ruby cell border", 18, 10, 0},
        {"right of the ruby row", 55, 15, 0},
        {"above the text box", 20, 9, 0},
        // Block 2 stands on the line's bottom edge next to block 1: its ruby row is empty.
        {"half-alpha green glyph", 60, 30, kHalfGreen},
        {"empty ruby row of block 2", 60, 15, 0},
        // Line 2 starts below line 1 (36 high) at the box's left.
        {"second line", 12, 60, kBlue},
        {"above the second line's glyph", 12, 47, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Rgb(shot, c.x, c.y), c.rgb) << c.what << " at " << c.x << "," << c.y;
    layer.reset();
    CFontRenderer::ResetGlyphCache();
}

namespace
{

// What the message tags record of a page and what the save data keeps beside it.
struct CPageRecord
{
    std::vector<std::pair<std::string, std::string>> units; // ("text", "") for print, (base, ruby) for ruby
    CFontProperty font;
    std::vector<CTextLayer::CTweenInfo> inTweens;
    std::vector<CTextLayer::CTweenInfo> showTweens;
};

void Replay(CTextLayer &layer, const CPageRecord &record)
{
    layer.GetProperty() = record.font;
    for (const auto &unit : record.units)
    {
        if (unit.second.empty())
            layer.Print(unit.first.c_str());
        else
            layer.PrintUnit(unit.first.c_str(), unit.second.c_str());
    }
}

void ExpectSamePage(const CTextLayer &a, const CTextLayer &b)
{
    ASSERT_EQ(a.GetLines().size(), b.GetLines().size());
    EXPECT_EQ(a.GetCharCount(), b.GetCharCount());
    for (size_t l = 0; l < a.GetLines().size(); ++l)
    {
        const auto &la = *a.GetLines()[l];
        const auto &lb = *b.GetLines()[l];
        SCOPED_TRACE(l);
        EXPECT_EQ(la.GetY(), lb.GetY());
        EXPECT_EQ(la.GetHeight(), lb.GetHeight());
        ASSERT_EQ(la.GetBlocks().size(), lb.GetBlocks().size());
        for (size_t k = 0; k < la.GetBlocks().size(); ++k)
        {
            const auto &ba = *la.GetBlocks()[k];
            const auto &bb = *lb.GetBlocks()[k];
            SCOPED_TRACE(k);
            EXPECT_EQ(ba.GetX(), bb.GetX());
            EXPECT_EQ(ba.GetY(), bb.GetY());
            EXPECT_EQ(ba.GetWidth(), bb.GetWidth());
            EXPECT_EQ(ba.GetHeight(), bb.GetHeight());
            EXPECT_EQ(ba.GetFlags(), bb.GetFlags());
            for (bool ruby : {false, true})
            {
                const auto &ca = ruby ? ba.GetRubyChars() : ba.GetBaseChars();
                const auto &cb = ruby ? bb.GetRubyChars() : bb.GetBaseChars();
                ASSERT_EQ(ca.size(), cb.size());
                for (size_t i = 0; i < ca.size(); ++i)
                {
                    EXPECT_EQ(ca[i]->GetIndex(), cb[i]->GetIndex());
                    EXPECT_EQ(ca[i]->GetX(), cb[i]->GetX());
                    EXPECT_EQ(ca[i]->GetY(), cb[i]->GetY());
                    EXPECT_EQ(ca[i]->GetAlpha(), cb[i]->GetAlpha());
                    EXPECT_EQ(ca[i]->GetAdvance(), cb[i]->GetAdvance());
                    ASSERT_TRUE(ca[i]->GetGlyph() && cb[i]->GetGlyph());
                    EXPECT_EQ(ca[i]->GetGlyph()->GetSurface(), cb[i]->GetGlyph()->GetSurface());
                    EXPECT_TRUE(ca[i]->GetGlyph()->GetClip().Equals(cb[i]->GetGlyph()->GetClip()));
                }
            }
        }
    }
}

} // namespace

TEST(CTextLayerPage, AHalfShownPageComesBackFromItsSaveUnitByUnit)
{
    CTweenRegistryGuard tweens;
    CFontRenderer::ResetGlyphCache();
    auto extension = std::make_shared<CSaveData::CTweenInfoSerializer>();
    RegisterSerializerExtension(extension);

    CPageRecord record;
    record.font.m_width = 8 * 24;
    record.font.m_height = 6 * 32;
    record.font.m_rubySize = 8;
    record.font.m_align = CTextLayer::CProperty::ALIGN_CENTER;
    record.units = {{Sjis("むかしむかし、あるところに"), ""},
                    {Sjis("翁"), Sjis("おきな")},
                    {Sjis("と"), ""},
                    {Sjis("媼"), Sjis("おうな")},
                    {Sjis("がすんでいました。「ある日のこと」\nおしまい"), ""}};
    CTextLayer::CTweenInfo fade;
    fade.m_param = CTextLayer::CTweenInfo::ALPHA;
    fade.m_diff = -255;
    fade.m_time = 100;
    fade.m_delay = 20;
    CTextLayer::CTweenInfo drop = fade;
    drop.m_param = CTextLayer::CTweenInfo::TOP;
    drop.m_diff = -10;
    drop.m_randomDelay = true;
    record.inTweens = {fade, drop};
    record.showTweens = {fade};

    auto shown = MakeFixedLayer();
    shown->SetIndent({{Sjis("「"), Sjis("」")}}, false);
    Replay(*shown, record);
    shown->PlayTweens(record.inTweens, true);
    TweenRegistryUpdate(1000);
    TweenRegistryUpdate(1000 + 250); // half the characters are in
    ASSERT_FALSE(shown->IsTweenDone());

    CSerializer out;
    out.Write(record.units, 1);
    out.Write(record.font, 2);
    out.Write(record.inTweens, 3);
    out.Write(record.showTweens, 4);
    CSerializer in;
    in.SetBuffer(out.GetBuffer());
    CPageRecord loaded;
    in.Read(loaded.units, 1);
    in.Read(loaded.font, 2);
    in.Read(loaded.inTweens, 3);
    in.Read(loaded.showTweens, 4);
    EXPECT_EQ(loaded.inTweens, record.inTweens);
    EXPECT_EQ(loaded.showTweens, record.showTweens);
    EXPECT_EQ(loaded.units, record.units);

    // Loading replays the page and shows it with the "show" list, every character taking part.
    auto restored = MakeFixedLayer();
    restored->SetIndent({{Sjis("「"), Sjis("」")}}, false);
    Replay(*restored, loaded);
    restored->PlayTweens(loaded.showTweens, false);
    ASSERT_GT(restored->GetLines().size(), 2u);
    shown->CancelTweens();
    restored->CancelTweens();
    shown->Layout();
    restored->Layout();
    ExpectSamePage(*shown, *restored);

    shown.reset();
    restored.reset();
    UnregisterSerializerExtension(extension);
    CFontRenderer::ResetGlyphCache();
}
