// Links of message text, driven through the platform's cursor and button as the engine's frame drives them:
// the glow of a pointed link, clicks that disable every link and call back after the layer's walk, and what
// joins a link.
#include "text/TextLayerTestSupport.h"

#include "graphics/ILayer.h"
#include "graphics/support/TestWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

constexpr unsigned kT0 = 200000;

class CLinkableTextLayerLinks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(window.Handle(), nullptr) << "no headless window";
        ASSERT_NE(window.Input(), nullptr);
        CFontRenderer::ResetGlyphCache();
        layer = MakeFixedBoxLayer(10, 4);
    }
    void TearDown() override
    {
        layer.reset();
        CFontRenderer::ResetGlyphCache();
    }

    void Print(const std::string &utf8) { layer->Print(Sjis(utf8).c_str()); }

    // One engine frame with the pointer at (x, y): the input poll, then the layer's update pass.
    void Frame(int x, int y, bool down = false)
    {
        window.Frame(x, y, down);
        layer->Update(CMatrix2D(), 255.0f);
    }
    void Click(int x, int y)
    {
        Frame(x, y, true);
        Frame(x, y, false);
    }

    std::vector<CLinkableTextLayer::CLinkableOneChar *> LinkChars(size_t link) const
    {
        return layer->GetLinks()[link]->GetChars();
    }
    CLinkableTextLayer::CLinkableOneChar *CharAt(size_t block) const
    {
        return dynamic_cast<CLinkableTextLayer::CLinkableOneChar *>(
            layer->GetLines()[0]->GetBlocks()[block]->GetBaseChars()[0].get());
    }

    CTweenRegistryGuard tweens;
    test::CTestWindow window{640, 480};
    std::shared_ptr<CLinkableTextLayer> layer;
};

} // namespace

TEST_F(CLinkableTextLayerLinks, PointingMakesTheWholeLinkPulse)
{
    Print("あ");
    layer->BeginLink([] {});
    Print("いうえ");
    layer->EndLink();
    Print("お");
    ASSERT_EQ(layer->GetLinks().size(), 1u);
    const auto linked = LinkChars(0);
    ASSERT_EQ(linked.size(), 3u);
    EXPECT_FALSE(CharAt(0)->GetHoverLayer()) << "printed before the link";
    EXPECT_FALSE(CharAt(4)->GetHoverLayer()) << "printed after the link";

    Frame(300, 10);
    Frame(60, 10); // over "う"
    EXPECT_TRUE(layer->GetLinks()[0]->IsHovered());
    std::vector<int> handles;
    for (auto *c : linked)
    {
        EXPECT_NE(c->GetHoverTween(), 0);
        handles.push_back(c->GetHoverTween());
    }
    TweenRegistryUpdate(kT0);
    TweenRegistryUpdate(kT0 + 250);
    for (auto *c : linked)
        EXPECT_EQ(c->GetHoverLayer()->GetAlpha(), 64);
    TweenRegistryUpdate(kT0 + 500);
    TweenRegistryUpdate(kT0 + 750);
    for (auto *c : linked)
        EXPECT_EQ(c->GetHoverLayer()->GetAlpha(), 64) << "back and forth";

    Frame(30, 10); // over "い": the pulse goes on
    for (size_t i = 0; i < linked.size(); ++i)
        EXPECT_EQ(linked[i]->GetHoverTween(), handles[i]);

    Frame(300, 10); // away: each pulse returns to 0 once and stops there
    EXPECT_FALSE(layer->GetLinks()[0]->IsHovered());
    TweenRegistryUpdate(kT0 + 1000);
    TweenRegistryUpdate(kT0 + 1500);
    TweenRegistryUpdate(kT0 + 1501);
    for (auto *c : linked)
    {
        EXPECT_EQ(c->GetHoverLayer()->GetAlpha(), 0);
        EXPECT_FALSE(TweenRegistryExists(c->GetHoverTween()));
    }
}

TEST_F(CLinkableTextLayerLinks, AClickDisablesEveryLinkAndCallsBack)
{
    std::vector<std::string> calls;
    layer->BeginLink([&] { calls.push_back("first"); });
    Print("あい");
    layer->BeginLink([&] { calls.push_back("second"); });
    Print("うえ");
    layer->EndLink();
    Frame(300, 10);
    Frame(80, 10); // "え" of the second link glows
    Click(80, 10);
    EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
    for (size_t link = 0; link < 2; ++link)
        for (auto *c : LinkChars(link))
        {
            EXPECT_FALSE(c->GetHoverLayer()->GetEventHandler(ILayer::CLICK));
            EXPECT_EQ(c->GetHoverLayer()->GetAlpha(), 0);
        }
    Click(10, 10);
    EXPECT_EQ(calls.size(), 1u) << "disabled links do not react";

    layer->EnableLinks();
    Frame(300, 10);
    Click(10, 10);
    EXPECT_EQ(calls, (std::vector<std::string>{"second", "first"}));
}

TEST_F(CLinkableTextLayerLinks, ACallbackMayClearTheLayerAndOpenNewLinks)
{
    int calls = 0;
    layer->BeginLink([&] {
        ++calls;
        layer->Clear();
        layer->BeginLink([&] { ++calls; });
        Print("かき");
        layer->EndLink();
    });
    Print("あいう");
    layer->BeginLink([] {});
    Print("えお");
    layer->EndLink();
    Frame(300, 10);
    Click(10, 10);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(layer->GetLinks().size(), 1u);
    EXPECT_EQ(LinkChars(0).size(), 2u);
    // The new page's link works.
    Frame(300, 10);
    Click(30, 10);
    EXPECT_EQ(calls, 2);
}

TEST_F(CLinkableTextLayerLinks, ARubyBlockJoinsBaseFirstThenRuby)
{
    layer->GetProperty().m_rubySize = 8;
    layer->GetProperty().m_spaceTop = 2;
    layer->GetProperty().m_spaceMiddle = 3;
    layer->GetProperty().m_spaceBottom = 4;
    layer->BeginLink([] {});
    layer->PrintUnit(Sjis("漢字").c_str(), Sjis("かんじ").c_str());
    const auto &block = layer->GetLines()[0]->GetBlocks()[0];
    const auto chars = LinkChars(0);
    ASSERT_EQ(chars.size(), 5u);
    EXPECT_EQ(chars[0], block->GetBaseChars()[0].get());
    EXPECT_EQ(chars[1], block->GetBaseChars()[1].get());
    EXPECT_EQ(chars[2], block->GetRubyChars()[0].get());
    EXPECT_EQ(chars[4], block->GetRubyChars()[2].get());
    // The highlight covers a cell with the spacing above it (and below a base character).
    const auto &baseGlow = chars[0]->GetHoverLayer();
    EXPECT_EQ(baseGlow->GetY(), -3);
    EXPECT_EQ(baseGlow->GetWidth(), 24);
    EXPECT_EQ(baseGlow->GetHeight(), 24 + 3 + 4);
    EXPECT_EQ(baseGlow->GetLayerMode(), IDisplayObject::ADD);
    const auto &rubyGlow = chars[2]->GetHoverLayer();
    EXPECT_EQ(rubyGlow->GetY(), -2);
    EXPECT_EQ(rubyGlow->GetWidth(), 8);
    EXPECT_EQ(rubyGlow->GetHeight(), 8 + 2);
}

TEST_F(CLinkableTextLayerLinks, WhatJoinsNoLink)
{
    // A layout ends the open link: text printed after the next frame joins nothing.
    layer->BeginLink([] {});
    Print("あ");
    Frame(300, 300);
    EXPECT_FALSE(layer->IsLinkOpen());
    Print("い");
    EXPECT_EQ(LinkChars(0).size(), 1u);
    EXPECT_FALSE(CharAt(1)->GetHoverLayer());

    // A block refused by a full page joins nothing.
    layer->GetProperty().m_height = 24;
    layer->BeginLink([] {});
    Print("うえおかきくけこさしす");
    EXPECT_EQ(LinkChars(1).size(), 8u);

    // Blocks moved by a wrap stay in the links they were in.
    layer->Clear();
    layer->GetProperty().m_height = 96;
    Print("あいうえおかきくけ「");
    layer->BeginLink([] {});
    Print("こ"); // wraps and takes the opener along
    ASSERT_EQ(layer->GetLinks().size(), 1u);
    EXPECT_EQ(LinkChars(0).size(), 1u);
}

TEST_F(CLinkableTextLayerLinks, ClearDropsTheLinksEvenOnAnEmptyPage)
{
    layer->BeginLink([] {});
    layer->Clear();
    EXPECT_TRUE(layer->GetLinks().empty());
    EXPECT_FALSE(layer->IsLinkOpen());
    Print("あ");
    EXPECT_FALSE(CharAt(0)->GetHoverLayer());
}

TEST_F(CLinkableTextLayerLinks, ACloneHasNoLinks)
{
    layer->BeginLink([] {});
    Print("あい");
    layer->EndLink();
    std::unique_ptr<IDisplayObject> copy(layer->Clone(true));
    auto *clone = dynamic_cast<CLinkableTextLayer *>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->GetLinks().empty());
    EXPECT_EQ(clone->GetSurfaceFactory(), layer->GetSurfaceFactory());
    auto *c = dynamic_cast<CLinkableTextLayer::CLinkableOneChar *>(
        clone->GetLines()[0]->GetBlocks()[0]->GetBaseChars()[0].get());
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->GetHoverLayer());
    EXPECT_EQ(layer->GetLinks().size(), 1u);
    // The source's link still reacts once the copy is gone.
    copy.reset();
    int calls = 0;
    layer->BeginLink([&] { ++calls; });
    Print("う");
    layer->EndLink();
    Frame(300, 10);
    Click(60, 10);
    EXPECT_EQ(calls, 1);
}
