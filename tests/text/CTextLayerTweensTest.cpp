// Text tweens: appearance steps in reading and random order, ruby spread over its base, whole blocks, continuing
// after more text, finishing at once, and the hide tweens of a cleared page. Time is driven through the tween
// registry by hand, one millisecond at a time where start times are measured.
#include "text/TextLayerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

using INFO = CTextLayer::CTweenInfo;
// Base clock value handed to the tween registry. The tests take the first update at kT0 as time
// zero and give every later time as an offset from it.
constexpr unsigned kT0 = 100000;

// Each test gets a new layer and an empty glyph cache. Time moves only when a test calls
// TweenRegistryUpdate, so nothing animates between the calls a test makes.
class CTextLayerTweens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CFontRenderer::ResetGlyphCache();
        layer = MakeFixedBoxLayer(20, 10);
    }
    void TearDown() override
    {
        layer.reset();
        CFontRenderer::ResetGlyphCache();
    }

    // Test literals stay UTF-8 and go through Sjis before they reach the layer.
    void Print(const std::string &utf8) { layer->Print(Sjis(utf8).c_str()); }

    // Every character of the page: base characters, then ruby, block by block.
    std::vector<CTextLayer::COneChar *> Chars(bool ruby = false) const
    {
        std::vector<CTextLayer::COneChar *> out;
        for (const auto &line : layer->GetLines())
            for (const auto &block : line->GetBlocks())
                for (const auto &c : ruby ? block->GetRubyChars() : block->GetBaseChars())
                    out.push_back(c.get());
        // The pointers belong to the layer's lines. They go stale once the layer is reset or its
        // page is cleared.
        return out;
    }

    // Runs the registry from kT0 one millisecond at a time and returns, per object, the time after kT0 at which
    // value first left its start value (-1 when it never did).
    template <class T>
    std::vector<int> StartTimes(const std::vector<T *> &objects, const std::function<int(T *)> &value, int until)
    {
        // -1 is kept for an object whose value never changes during the run, for example a
        // character that was already shown.
        std::vector<int> starts(objects.size(), -1);
        // The start values are read before the first update, so they are the offsets PlayTweens
        // has just applied.
        std::vector<int> initial;
        for (T *o : objects)
            initial.push_back(value(o));
        for (int t = 0; t <= until; ++t)
        {
            // Pass t is one millisecond after pass t-1. Pass 0 happens at kT0 itself.
            TweenRegistryUpdate(kT0 + unsigned(t));
            for (size_t i = 0; i < objects.size(); ++i)
                if (starts[i] < 0 && value(objects[i]) != initial[i])
                    starts[i] = t - 1; // the first millisecond of a pass still shows the start value
        }
        return starts;
    }

    // These take IDisplayObject so that one static function can stand in for std::function<int(T
    // *)> with both COneChar and COneBlock.
    static int Alpha(IDisplayObject *o) { return o->GetAlpha(); }
    static int Top(IDisplayObject *o) { return o->GetY(); }

    // Declared before layer, so the guard is destroyed after the layer and its tweens.
    CTweenRegistryGuard tweens;
    std::shared_ptr<CLinkableTextLayer> layer;
};

} // namespace

TEST_F(CTextLayerTweens, CharactersAppearInReadingOrder)
{
    Print("あいうえお");
    // A layer that has not played anything yet counts as done.
    EXPECT_TRUE(layer->IsTweenDone()) << "nothing started yet";
    // Alpha diff -255 with a 10 ms duration and a 50 ms step: each character waits at 255-255 = 0
    // until its turn. The fifth one starts at 4 × 50 = 200 and ends by 210, which is within the
    // 260 ms run.
    layer->PlayTweens({TweenInfo(INFO::ALPHA, -255, 10, 50)}, false);
    for (auto *c : Chars())
        EXPECT_EQ(c->GetAlpha(), 0) << "every character shows its start value while it waits";
    EXPECT_FALSE(layer->IsTweenDone());
    const auto starts = StartTimes<CTextLayer::COneChar>(Chars(), Alpha, 260);
    EXPECT_EQ(starts, (std::vector<int>{0, 50, 100, 150, 200}));
    for (auto *c : Chars())
        EXPECT_EQ(c->GetAlpha(), 255);
    EXPECT_TRUE(layer->IsTweenDone());
}

TEST_F(CTextLayerTweens, RandomDelaysShareOneOrderPerCall)
{
    Print("あいうえお");
    // Fixing the seed makes the shuffled order the same on every run.
    std::srand(7);
    INFO alpha = TweenInfo(INFO::ALPHA, -255, 10, 50);
    INFO top = TweenInfo(INFO::TOP, 10, 10, 50);
    alpha.m_randomDelay = true;
    top.m_randomDelay = true;
    layer->PlayTweens({alpha, top}, false);
    const auto chars = Chars();
    std::vector<int> alphaStarts(chars.size(), -1), topStarts(chars.size(), -1);
    for (int t = 0; t <= 260; ++t)
    {
        TweenRegistryUpdate(kT0 + unsigned(t));
        for (size_t i = 0; i < chars.size(); ++i)
        {
            if (alphaStarts[i] < 0 && chars[i]->GetAlpha() != 0)
                alphaStarts[i] = t - 1;
            // TOP diff 10 puts each waiting character 10 below its place at 0, so leaving 10 marks
            // its start.
            if (topStarts[i] < 0 && chars[i]->GetY() != 10)
                topStarts[i] = t - 1;
        }
    }
    // Both tweens of one PlayTweens call give each character the same delay.
    EXPECT_EQ(alphaStarts, topStarts);
    std::vector<int> sorted = alphaStarts;
    std::sort(sorted.begin(), sorted.end());
    // Only the assignment of steps is shuffled. The set of steps stays 0, 50, ..., 200.
    EXPECT_EQ(sorted, (std::vector<int>{0, 50, 100, 150, 200}));
    EXPECT_NE(alphaStarts, sorted) << "seed 7 does not give the reading order";
}

TEST_F(CTextLayerTweens, RubyIsSpreadOverTheStepsOfItsBase)
{
    layer->GetProperty().m_rubySize = 8;
    Print("あいう");
    // 漢字 takes base steps 300 and 400, which span 2 × 100 = 200 ms. Its four ruby characters share
    // that span, 200 / 4 = 50 ms apart from 300. That gives the 300, 350, 400 and 450 expected
    // below.
    layer->PrintUnit(Sjis("漢字").c_str(), Sjis("かんじよ").c_str());
    layer->PlayTweens({TweenInfo(INFO::ALPHA, -255, 10, 100)}, false);
    const auto baseChars = Chars();
    const auto rubyChars = Chars(true);
    std::vector<CTextLayer::COneChar *> all(baseChars);
    all.insert(all.end(), rubyChars.begin(), rubyChars.end());
    // 520 covers the last base start, 400, plus its 10 ms duration.
    const auto starts = StartTimes<CTextLayer::COneChar>(all, Alpha, 520);
    EXPECT_EQ(starts, (std::vector<int>{0, 100, 200, 300, 400, 300, 350, 400, 450}));
}

TEST_F(CTextLayerTweens, EntireTweensMoveWholeBlocks)
{
    layer->GetProperty().m_rubySize = 8;
    Print("あ");
    layer->PrintUnit(Sjis("漢字").c_str(), Sjis("かんじ").c_str());
    Print("い");
    INFO entire = TweenInfo(INFO::ALPHA, -255, 10, 100);
    entire.m_entire = true;
    layer->PlayTweens({entire}, false);
    std::vector<CTextLayer::COneBlock *> blocks;
    // The three expected start times show that all three blocks sit on the first line.
    for (const auto &block : layer->GetLines()[0]->GetBlocks())
        blocks.push_back(block.get());
    for (auto *c : Chars())
        EXPECT_EQ(c->GetAlpha(), 255) << "the characters themselves are not animated";
    const auto starts = StartTimes<CTextLayer::COneBlock>(blocks, Alpha, 320);
    // Each block waits for the base characters before it: 0, 1 and 3.
    EXPECT_EQ(starts, (std::vector<int>{0, 100, 300}));
}

TEST_F(CTextLayerTweens, ContinuingAnimatesOnlyTheNewText)
{
    Print("あい");
    layer->PlayTweens({TweenInfo(INFO::ALPHA, -255, 10, 50)}, false);
    // Cancelling finishes あい at alpha 255 before more text arrives.
    layer->CancelTweens();
    Print("うえ");
    // With continuation set, only the characters printed since the last PlayTweens are animated.
    layer->PlayTweens({TweenInfo(INFO::ALPHA, -255, 10, 50)}, true);
    const auto chars = Chars();
    EXPECT_EQ(chars[0]->GetAlpha(), 255);
    EXPECT_EQ(chars[1]->GetAlpha(), 255);
    EXPECT_EQ(chars[2]->GetAlpha(), 0);
    // The new characters' steps begin again at 0.
    const auto starts = StartTimes<CTextLayer::COneChar>(chars, Alpha, 80);
    // え starts at 50 because steps count from う, not from あ.
    EXPECT_EQ(starts, (std::vector<int>{-1, -1, 0, 50}));
}

TEST_F(CTextLayerTweens, ContinuingWholeBlocksCountsFromTheNewText)
{
    Print("あい");
    // An empty list animates nothing. Even so, the continuing call below leaves あい alone and gives
    // う step 0.
    layer->PlayTweens({}, false);
    Print("うえ");
    INFO entire = TweenInfo(INFO::ALPHA, -255, 10, 100);
    entire.m_entire = true;
    layer->PlayTweens({entire}, true);
    std::vector<CTextLayer::COneBlock *> blocks;
    for (const auto &block : layer->GetLines()[0]->GetBlocks())
        blocks.push_back(block.get());
    const auto starts = StartTimes<CTextLayer::COneBlock>(blocks, Alpha, 150);
    EXPECT_EQ(starts, (std::vector<int>{-1, -1, 0, 100}));
}

TEST_F(CTextLayerTweens, CharactersWithoutGlyphTakeTheirStep)
{
    // 0x7f yields a character with no glyph and no advance. It still sits between あ and い.
    layer->Print((Sjis("あ") + "\x7f" + Sjis("い")).c_str());
    const auto chars = Chars();
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_FALSE(chars[1]->GetGlyph());
    EXPECT_EQ(chars[1]->GetAdvance(), 0);
    layer->PlayTweens({TweenInfo(INFO::ALPHA, -255, 10, 50)}, false);
    EXPECT_EQ(chars[1]->GetAlpha(), 255) << "no glyph, no tween";
    const auto starts = StartTimes<CTextLayer::COneChar>(chars, Alpha, 120);
    // The glyphless character uses up step 50, so い starts at 100 instead of 50.
    EXPECT_EQ(starts, (std::vector<int>{0, -1, 100}));
}

TEST_F(CTextLayerTweens, CancelShowsWaitingCharactersAtOnce)
{
    Print("あいう");
    layer->PlayTweens({TweenInfo(INFO::ALPHA, -255, 10, 50), TweenInfo(INFO::LEFT, 30, 10, 50)}, false);
    TweenRegistryUpdate(kT0);
    // At 55 ms あ has finished, い is in the middle of its 10 ms, and う is still waiting.
    TweenRegistryUpdate(kT0 + 55);
    layer->CancelTweens();
    EXPECT_TRUE(layer->IsTweenDone());
    for (auto *c : Chars())
    {
        EXPECT_EQ(c->GetAlpha(), 255);
        EXPECT_EQ(c->GetX(), 0) << "back at its place inside the block";
    }
}

TEST_F(CTextLayerTweens, ParametersOutsideTheRangeAnimateNothing)
{
    Print("あ");
    for (int param : {-1, 6, 7, 100})
    {
        // Each rejected parameter leaves the character at its shown values and the layer done at
        // once.
        layer->PlayTweens({TweenInfo(param, 50, 10, 0)}, false);
        EXPECT_TRUE(layer->IsTweenDone());
        EXPECT_EQ(Chars()[0]->GetAlpha(), 255);
        EXPECT_EQ(Chars()[0]->GetX(), 0);
    }
    // A direct call with one of those parameters returns 0.
    EXPECT_EQ(CreateTextTween(Chars()[0], 6, 0, 1, 1, 0, 0, false), 0);
}

TEST_F(CTextLayerTweens, EveryParameterAppearsFromItsOffset)
{
    struct Case
    {
        int param;
        int diff;
        std::function<int(IDisplayObject *)> value;
        int shown;
    };
    const Case cases[] = {
        {INFO::LEFT, 40, [](IDisplayObject *o) { return o->GetX(); }, 0}, // left inside its block
        {INFO::TOP, -8, [](IDisplayObject *o) { return o->GetY(); }, 0},
        {INFO::ALPHA, -100, [](IDisplayObject *o) { return o->GetAlpha(); }, 255},
        {INFO::XSCALE, 0x8000, [](IDisplayObject *o) { return o->GetXScale(); }, 0x10000},
        {INFO::YSCALE, -0x8000, [](IDisplayObject *o) { return o->GetYScale(); }, 0x10000},
        {INFO::ROTATE, 90, [](IDisplayObject *o) { return o->GetRotate(); }, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.param);
        // SetUp and TearDown run again by hand so that each case starts from a new layer and
        // cache. The registry guard stays the same across cases.
        SetUp();
        Print("あい");
        layer->Layout();
        CTextLayer::COneChar *second = Chars()[1];
        layer->PlayTweens({TweenInfo(c.param, c.diff, 100, 0)}, false);
        // Before any update the value sits at its offset, for example LEFT at 0 + 40.
        EXPECT_EQ(c.value(second), c.shown + c.diff);
        TweenRegistryUpdate(kT0);
        TweenRegistryUpdate(kT0 + 50);
        // Halfway through 100 ms, for example LEFT is 40 / 2 = 20 and YSCALE is 0x10000 - 0x4000.
        EXPECT_EQ(c.value(second), c.shown + c.diff / 2);
        TweenRegistryUpdate(kT0 + 100);
        EXPECT_EQ(c.value(second), c.shown);
        // Disappearing runs the other way and starts from the shown value.
        layer->PlayTweens({TweenInfo(c.param, c.diff, 100, 0, true)}, false);
        EXPECT_EQ(c.value(second), c.shown);
        TweenRegistryUpdate(kT0 + 200);
        // The update at 200 opens the pass and the one at 300 ends it 100 ms later.
        TweenRegistryUpdate(kT0 + 300);
        EXPECT_EQ(c.value(second), c.shown + c.diff);
        TearDown();
    }
}

TEST_F(CTextLayerTweens, EasingAndRoundTripsReachTheTween)
{
    Print("あ");
    INFO info = TweenInfo(INFO::ALPHA, -200, 100, 0);
    info.m_ease = 1; // quadratic ease-in: a quarter of the way at half time
    info.m_roundTrip = 1;
    layer->PlayTweens({info}, false);
    auto *c = Chars()[0];
    TweenRegistryUpdate(kT0);
    TweenRegistryUpdate(kT0 + 50);
    // 55 is 255 - 200. The 50 is a quarter of the 200 ms... correction: a quarter of the 200
    // difference, which ease-in reaches at half time.
    EXPECT_EQ(c->GetAlpha(), 55 + 50);
    TweenRegistryUpdate(kT0 + 100);
    TweenRegistryUpdate(kT0 + 150);
    // The 100 ms out are done, but the round trip needs another 100 ms to come back.
    EXPECT_FALSE(layer->IsTweenDone()) << "one round trip goes back";
    TweenRegistryUpdate(kT0 + 200);
    // As in the tests below, the registry runs one millisecond past the end before the final value
    // is checked.
    TweenRegistryUpdate(kT0 + 201);
    EXPECT_EQ(c->GetAlpha(), 55);
    EXPECT_TRUE(layer->IsTweenDone());
}

TEST_F(CTextLayerTweens, AClearedPageFadesUnderTheNextOne)
{
    Print("あいう");
    layer->ClearWithTweens({TweenInfo(INFO::ALPHA, -255, 100, 0, true)});
    // The cleared page moves into the fading lines and the layer counts no characters, so え starts
    // a fresh page.
    ASSERT_EQ(layer->GetFadingLines().size(), 1u);
    EXPECT_EQ(layer->GetCharCount(), 0);
    EXPECT_FALSE(layer->IsClearTweenDone());
    Print("え");
    const auto &fading = layer->GetFadingLines()[0]->GetBlocks();
    auto *old = fading[0]->GetBaseChars()[0].get();
    TweenRegistryUpdate(kT0);
    TweenRegistryUpdate(kT0 + 50);
    // The fade is halfway through its 100 ms.
    EXPECT_EQ(old->GetAlpha(), 127);
    TweenRegistryUpdate(kT0 + 100);
    TweenRegistryUpdate(kT0 + 101);
    EXPECT_EQ(old->GetAlpha(), 0);
    EXPECT_TRUE(layer->IsClearTweenDone());
    EXPECT_EQ(layer->GetFadingLines().size(), 1u) << "kept until the next clear";
    layer->Clear();
    EXPECT_TRUE(layer->GetFadingLines().empty());
}

TEST_F(CTextLayerTweens, ANewClearEndsTheRunningFadeFirst)
{
    Print("あいう");
    layer->PlayTweens({TweenInfo(INFO::ALPHA, -255, 100, 100)}, false);
    layer->ClearWithTweens({TweenInfo(INFO::ALPHA, -255, 100, 0, true)});
    // The appearance tweens were finished before the fade took the page.
    auto *old = layer->GetFadingLines()[0]->GetBlocks()[2]->GetBaseChars()[0].get();
    EXPECT_EQ(old->GetAlpha(), 255);
    Print("え");
    // The second clear replaces the fading page. The one fading page left holds え, whose TOP fade
    // ends 20 below its place.
    layer->ClearWithTweens({TweenInfo(INFO::TOP, 20, 100, 0, true)});
    ASSERT_EQ(layer->GetFadingLines().size(), 1u);
    TweenRegistryUpdate(kT0);
    TweenRegistryUpdate(kT0 + 100);
    EXPECT_EQ(layer->GetFadingLines()[0]->GetBlocks()[0]->GetBaseChars()[0]->GetY(), 20);
}

TEST_F(CTextLayerTweens, ClearingAnEmptyPageDoesNothing)
{
    layer->ClearWithTweens({TweenInfo(INFO::ALPHA, -255, 100, 0, true)});
    EXPECT_TRUE(layer->GetFadingLines().empty());
    // Without characters there is nothing to fade, so the clear counts as done at once.
    EXPECT_TRUE(layer->IsClearTweenDone());
}

TEST_F(CTextLayerTweens, DestroyingTheLayerEndsItsTweens)
{
    Print("あいう");
    layer->PlayTweens({TweenInfo(INFO::ALPHA, -255, 100, 100)}, false);
    layer->ClearWithTweens({TweenInfo(INFO::ALPHA, -255, 100, 0, true)});
    Print("え");
    layer->PlayTweens({TweenInfo(INFO::ALPHA, -255, 100, 100)}, false);
    layer.reset();
    // Nothing is left that would write into the deleted characters.
    TweenRegistryUpdate(kT0);
    TweenRegistryUpdate(kT0 + 1000);
}
