// Tweens on targets held weakly: a layer deleted in the middle of its tween or of a chain is never written to
// (run under AddressSanitizer this catches a write into freed memory), the tween still ends with its callback,
// and a chain still being collected goes with the engine.
#include "EngineTestSupport.h"

#include "engine/TweenTargets.h"
#include "foundation/CTweenQueue.h"
#include "foundation/TTween.h"
#include "foundation/TweenRegistry.h"
#include "graphics/CLayer.h"
#include "win32/graphics/CNullRenderer.h"

namespace tavmere
{
namespace test
{
namespace
{

class TweenTargets : public ::testing::Test
{
protected:
    void TearDown() override { TweenRegistryClear(); }

    std::shared_ptr<CLayer> Layer() { return std::make_shared<CLayer>(m_renderer); }

    std::shared_ptr<CNullRenderer> m_renderer = std::make_shared<CNullRenderer>();
};

TEST_F(TweenTargets, EachPropertyNameWritesItsOwnSetter)
{
    struct Case
    {
        const char *param;
        int (IDisplayObject::*get)() const;
    };
    const Case cases[] = {{"alpha", &IDisplayObject::GetAlpha},
                          {"xscale", &IDisplayObject::GetXScale},
                          {"yscale", &IDisplayObject::GetYScale},
                          {"rotate", &IDisplayObject::GetRotate}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.param);
        std::shared_ptr<CLayer> layer = Layer();
        TTween<int>::Setter setter = WeakPropertySetter(layer, c.param);
        ASSERT_TRUE(setter);
        setter(77);
        EXPECT_EQ(((*layer).*c.get)(), 77);
    }
    std::shared_ptr<CLayer> layer = Layer();
    WeakPropertySetter(layer, "left")(12);
    WeakPropertySetter(layer, "top")(34);
    EXPECT_EQ(layer->GetX(), 12);
    EXPECT_EQ(layer->GetY(), 34);
    EXPECT_FALSE(WeakPropertySetter(layer, "width")) << "not a property a tween animates";
    EXPECT_FALSE(WeakPropertySetter(nullptr, "left"));
}

TEST_F(TweenTargets, ALayerDeletedMidTweenIsNoLongerWrittenAndTheTweenStillEnds)
{
    std::shared_ptr<CLayer> layer = Layer();
    bool completed = false;
    auto *tween = new TTween<int>(WeakPropertySetter(layer, "left"), 0, 100, 1000, 0);
    tween->SetOnComplete([&completed] { completed = true; });
    const int handle = TweenRegistryAdd(tween);
    TweenRegistryUpdate(1000);
    TweenRegistryUpdate(1500);
    EXPECT_EQ(layer->GetX(), 50);

    layer.reset();
    TweenRegistryUpdate(1700);
    TweenRegistryUpdate(2100);
    EXPECT_TRUE(completed) << "a wait on the tween still ends";
    EXPECT_FALSE(TweenRegistryExists(handle));
}

TEST_F(TweenTargets, ALayerDeletedMidChainIsSkippedWhenItsTurnComes)
{
    std::shared_ptr<CLayer> first = Layer();
    std::shared_ptr<CLayer> second = Layer();
    std::shared_ptr<CLayer> third = Layer();
    auto *chain = new CTweenQueue();
    chain->Add(new TTween<int>(WeakPropertySetter(first, "left"), 0, 10, 100, 0));
    chain->Add(new TTween<int>(WeakPropertySetter(second, "left"), 0, 20, 100, 0));
    chain->Add(new TTween<int>(WeakPropertySetter(third, "left"), 0, 30, 100, 0));
    TweenRegistryAdd(chain);
    TweenRegistryUpdate(1000);
    TweenRegistryUpdate(1050);
    // The running member's target and one whose turn has not come yet both go.
    first.reset();
    second.reset();
    for (uint32_t now = 1100; now <= 1500; now += 50)
        TweenRegistryUpdate(now);
    EXPECT_EQ(third->GetX(), 30) << "the chain runs on to its last member";
}

TEST_F(TweenTargets, AMessageLayerReplacedByItsCopyIsNoLongerWritten)
{
    // A target reached through a shared owner (the stage's message-layer entry): the entry takes a copy.
    std::shared_ptr<IDisplayObject> entry = Layer();
    auto *tween = new TTween<int>(WeakPropertySetter(entry, "alpha"), 255, 0, 100, 0);
    TweenRegistryAdd(tween);
    TweenRegistryUpdate(1000);
    entry.reset(entry->Clone(true));
    entry->SetAlpha(200);
    TweenRegistryUpdate(1050);
    TweenRegistryUpdate(1200);
    EXPECT_EQ(entry->GetAlpha(), 200) << "the copy is the scenario's to set, not the old layer's tween's";
}

TEST(TweenChainOwnership, AChainStillBeingCollectedGoesWithTheEngine)
{
    class CChainEngine : public CTavmere
    {
    public:
        CChainEngine() : CTavmere(nullptr) {}
        void OpenChain(ITween *tween)
        {
            GetServices().layerTweens.OpenChain();
            GetServices().layerTweens.GetChain()->Add(tween);
        }
    };
    // Leak checking (the sanitizer build) reports the chain and its tween if the engine keeps them.
    auto engine = std::make_unique<CChainEngine>();
    bool called = false;
    auto *tween = new TTween<int>([&called](int) { called = true; }, 0, 1, 10, 0);
    tween->SetOnComplete(engine->GetCallbackWaits().GuardedCallback([&called] { called = true; }));
    engine->OpenChain(tween);
    engine.reset();
    EXPECT_FALSE(called) << "released, not run";
}

} // namespace
} // namespace test
} // namespace tavmere
