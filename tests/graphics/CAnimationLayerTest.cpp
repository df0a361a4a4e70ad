// The frame animation layer: which frame shows at which time, loops, catching up and extents.
#include "graphics/CAnimationLayer.h"
#include "platform/Clock.h"
#include "support/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tavmere;

namespace
{

// A frame that records when it is drawn.
class CFrame : public CDisplayObject
{
public:
    CFrame(std::vector<std::string> &log, std::string name, int w = 0, int h = 0)
        : m_log(log), m_name(std::move(name)), m_w(w), m_h(h)
    {}
    int GetWidth() const override { return m_w; }
    int GetHeight() const override { return m_h; }
    int GetRight() const override { return m_w - 1; }
    int GetBottom() const override { return m_h - 1; }
    void OnDraw(const CMatrix2D &world, float alpha, int) override
    {
        float x, y;
        world.TransformPoint(0, 0, x, y);
        m_log.push_back(m_name + "@" + std::to_string(int(x)) + "/" + std::to_string(int(alpha)));
    }

private:
    std::vector<std::string> &m_log;
    std::string m_name;
    int m_w, m_h;
};

class CAnimationLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clock.now = base;
        platform::SetClock(&clock);
    }
    void TearDown() override { platform::SetClock(nullptr); }

    std::string DrawAt(CAnimationLayer &anim, uint32_t elapsed)
    {
        clock.now = base + elapsed;
        log.clear();
        anim.Draw(CMatrix2D(), 255.0f);
        return log.empty() ? "-" : log.back();
    }

    test::CFakeClock clock;
    uint32_t base = 5000;
    std::vector<std::string> log;
};

} // namespace

TEST_F(CAnimationLayerTest, FramesShowInTheirSpansAndLoop)
{
    CAnimationLayer anim;
    anim.SetLeft(7);
    anim.SetAlpha(128);
    anim.Start(std::make_shared<CFrame>(log, "A"));
    anim.AddFrame(std::make_shared<CFrame>(log, "C"), 200);
    anim.AddFrame(std::make_shared<CFrame>(log, "B"), 100);
    anim.AddFrame(nullptr, 300);
    const std::pair<uint32_t, const char *> cases[] = {
        {0, "A"}, {99, "A"}, {100, "B"}, {199, "B"}, {200, "C"}, {299, "C"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DrawAt(anim, c.first), std::string(c.second) + "@7/128") << c.first;
    // 350 ms: A's slot of the second cycle; the start moved on by one loop.
    EXPECT_EQ(DrawAt(anim, 350), "A@7/128");
    EXPECT_EQ(anim.GetStartTime(), base + 300);
    // A long pause catches up by many loops at once with the same result as running all along.
    EXPECT_EQ(DrawAt(anim, 300 * 100000 + 150), "B@7/128");
    EXPECT_EQ(anim.GetStartTime(), base + 300 * 100000);
}

TEST_F(CAnimationLayerTest, WithoutLoopTheLastEntryIsNeverShown)
{
    CAnimationLayer anim;
    anim.Start(std::make_shared<CFrame>(log, "A"));
    anim.AddFrame(std::make_shared<CFrame>(log, "B"), 100);
    EXPECT_EQ(DrawAt(anim, 99), "A@0/255");
    EXPECT_EQ(DrawAt(anim, 100), "-");
    EXPECT_EQ(DrawAt(anim, 5000), "-");
}

TEST_F(CAnimationLayerTest, ReplacingEmptyAndDegenerateSequences)
{
    CAnimationLayer anim;
    EXPECT_EQ(DrawAt(anim, 0), "-"); // constructed: no frames
    anim.Start(std::make_shared<CFrame>(log, "A"));
    anim.AddFrame(std::make_shared<CFrame>(log, "X"), 0); // replaces A
    anim.AddFrame(std::make_shared<CFrame>(log, "B"), 100);
    EXPECT_EQ(anim.GetFrames().size(), 2u);
    EXPECT_EQ(DrawAt(anim, 10), "X@0/255");

    CAnimationLayer single; // one frame and nothing after it: the last entry never shows
    single.Start(std::make_shared<CFrame>(log, "S"));
    EXPECT_EQ(DrawAt(single, 0), "-");

    CAnimationLayer late;
    late.AddFrame(std::make_shared<CFrame>(log, "L"), 50); // nothing stored at time 0
    EXPECT_EQ(DrawAt(late, 10), "-");
    EXPECT_EQ(DrawAt(late, 60), "-");

    CAnimationLayer zeroLoop;
    zeroLoop.Start(nullptr); // a loop entry at time 0: a loop of length zero
    EXPECT_EQ(DrawAt(zeroLoop, 10), "-");
    zeroLoop.Start(std::make_shared<CFrame>(log, "A"));
    zeroLoop.AddFrame(nullptr, 0);
    EXPECT_EQ(DrawAt(zeroLoop, 10), "-");
}

TEST_F(CAnimationLayerTest, ExtentComesFromTheFirstFrameAndClonesShareFrames)
{
    CAnimationLayer anim;
    anim.SetLeft(3);
    anim.SetTop(4);
    EXPECT_EQ(anim.GetWidth(), 0);
    EXPECT_EQ(anim.GetRight(), 3);
    EXPECT_EQ(anim.GetBottom(), 4);
    auto first = std::make_shared<CFrame>(log, "A", 640, 480);
    anim.Start(first);
    anim.AddFrame(std::make_shared<CFrame>(log, "B", 10, 10), 100);
    EXPECT_EQ(anim.GetWidth(), 640);
    EXPECT_EQ(anim.GetHeight(), 480);
    EXPECT_EQ(anim.GetRight(), 639);

    std::unique_ptr<IDisplayObject> copy(anim.Clone(true));
    auto &clone = dynamic_cast<CAnimationLayer &>(*copy);
    EXPECT_EQ(clone.GetFrames().at(0), first);
    EXPECT_EQ(clone.GetStartTime(), anim.GetStartTime());
    EXPECT_EQ(clone.GetX(), 3);
    first->SetLeft(9); // one frame object, seen by both
    EXPECT_EQ(clone.GetFrames().at(0)->GetX(), 9);
    std::unique_ptr<IDisplayObject> blank(anim.Clone(false));
    EXPECT_TRUE(dynamic_cast<CAnimationLayer &>(*blank).GetFrames().empty());
}
