// Engine layers: properties, fixed pages, subtree collection, tweens, drag suspension, events and the images
// handed back to the surface cache.
#include "graphics/CTavmereLayer.h"

#include "foundation/TTween.h"
#include "foundation/TweenRegistry.h"
#include "graphics/CAnimationLayer.h"
#include "graphics/CLayer.h"
#include "graphics/CSurface.h"
#include "graphics/CSurfaceManager.h"
#include "graphics/support/SizedImageLoaders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tavmere;

namespace
{

// Each test starts and ends with TweenRegistryClear, because the tween registry is reached through
// free functions and outlives any one test. All nodes share one surface manager built on the
// fixture's factory and sized-image loaders.
class CTavmereLayerTest : public ::testing::Test
{
protected:
    void SetUp() override { TweenRegistryClear(); }
    void TearDown() override { TweenRegistryClear(); }

    // Naming an image fetches it through the manager, and that fetch counts one use, which Uses
    // reports and the tests expect the node to hand back.
    std::shared_ptr<CLayer> Layer(const std::string &image = std::string())
    {
        auto layer = std::make_shared<CLayer>(nullptr);
        if (!image.empty())
            layer->SetSurface(surfaces->Get(image));
        return layer;
    }
    std::shared_ptr<CTavmereLayer> ImageNode(const std::string &image = std::string())
    {
        return std::make_shared<CTavmereLayer>(surfaces, Layer(image));
    }
    // A fixed node has no separate back page, as the first test shows.
    std::shared_ptr<CTavmereLayer> DisplayNode(bool fixed = false)
    {
        return std::make_shared<CTavmereLayer>(surfaces, std::make_shared<CDisplayObject>(), fixed);
    }
    // A tween of 1000 ms that writes into values.
    int StartTween(std::vector<int> &values)
    {
        // The callback captures values by reference, so the vector must outlive the tween; the
        // returned handle is what nodes keep in their tween sets.
        return TweenRegistryAdd(new TTween<int>([&values](int v) { values.push_back(v); }, 0, 100, 1000, 0));
    }
    int Uses(const std::string &name)
    {
        auto it = surfaces->GetActive().find(name);
        // A name that is not among the active surfaces counts as 0 uses rather than failing the
        // lookup.
        return it == surfaces->GetActive().end() ? 0 : surfaces->GetUseCount(it->second.get());
    }

    std::shared_ptr<test::CSizedImageLoaders> loaders = std::make_shared<test::CSizedImageLoaders>();
    std::shared_ptr<CSurfaceManager> surfaces =
        std::make_shared<CSurfaceManager>(std::make_shared<CSurfaceFactory>(), loaders, 1 << 20);
};

// Keys come out in the map's own order, which is why the expected lists in CollectLayers are
// sorted.
std::vector<std::string> Names(const CTavmereLayer::LayerMap &map)
{
    std::vector<std::string> names;
    for (const auto &entry : map)
        names.push_back(entry.first);
    return names;
}

} // namespace

TEST_F(CTavmereLayerTest, PropertiesShowAfterTheCommitExceptOnFixedNodes)
{
    auto normal = DisplayNode();
    // Properties go to the back page: the front still reads 0 until CommitBack. An xscale of 50 is
    // kept as 32768, that is 50/100 of 65536.
    normal->SetProperties({{"left", "5"}, {"alpha", "40"}, {"xscale", "50"}});
    EXPECT_EQ(normal->GetX(), 0);
    EXPECT_EQ(normal->PeekBackProperties()->GetX(), 5);
    EXPECT_EQ(normal->PeekBackProperties()->GetXScale(), 32768);
    normal->CommitBack();
    EXPECT_EQ(normal->GetX(), 5);
    EXPECT_EQ(normal->GetAlpha(), 40);

    // On a fixed node SetProperties shows at once, and both back accessors return the front
    // properties object itself without creating a back page.
    auto fixed = DisplayNode(true);
    auto fore = fixed->PeekBackProperties();
    fixed->SetProperties({{"left", "5"}});
    EXPECT_EQ(fixed->GetX(), 5);
    EXPECT_EQ(fixed->GetBackProperties(), fore);
    EXPECT_EQ(fixed->PeekBackProperties(), fore);
    EXPECT_FALSE(fixed->HasBackPage());
}

TEST_F(CTavmereLayerTest, IntermediateGroupsAreEngineLayersOnTheSameCache)
{
    CTavmereLayer root(surfaces);
    // The dotted path creates the missing groups "a" and "a.b" as engine layers on the same cache,
    // with restore alpha 255.
    root.SetChild("a.b.c", ImageNode());
    auto group = std::dynamic_pointer_cast<CTavmereLayer>(root.GetChild("a.b"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetKind(), CLayerSet::GROUP);
    EXPECT_EQ(group->GetSurfaceManager(), surfaces);
    EXPECT_EQ(group->GetRestoreAlpha(), 255);
}

TEST_F(CTavmereLayerTest, CollectLayers)
{
    CTavmereLayer root(surfaces);
    root.SetChild("bg", ImageNode());
    root.SetChild("ui.btn", ImageNode());
    root.SetChild("ui.sub.icon", ImageNode());
    root.SetChild("anim", DisplayNode());
    root.CommitBack();
    root.SetChild("ui.late", ImageNode()); // prepared, not yet shown: collected all the same
    struct Case
    {
        const char *path;
        std::vector<std::string> names;
    };
    // An empty path collects everything. A path collects itself and all its descendants, and an
    // unknown path, or one that reaches below a leaf, collects nothing.
    const Case cases[] = {
        {"", {"anim", "bg", "ui", "ui.btn", "ui.late", "ui.sub", "ui.sub.icon"}},
        {"ui", {"ui", "ui.btn", "ui.late", "ui.sub", "ui.sub.icon"}},
        {"ui.sub", {"ui.sub", "ui.sub.icon"}},
        {"bg", {"bg"}},
        {"none", {}},
        {"bg.x", {}},
    };
    for (const Case &c : cases)
    {
        CTavmereLayer::LayerMap out;
        root.CollectLayers(c.path, out);
        EXPECT_EQ(Names(out), c.names) << "\"" << c.path << "\"";
    }
    CTavmereLayer::LayerMap out;
    root.CollectLayers("ui.sub", out);
    EXPECT_EQ(out["ui.sub.icon"], root.GetChild("ui.sub.icon"));
    out.clear();
    // The prefix is put before every collected key.
    root.CollectLayersWithPrefix("", out, "top.");
    EXPECT_EQ(out.count("top.ui.btn"), 1u);
}

TEST_F(CTavmereLayerTest, ActiveTweens)
{
    std::vector<int> values;
    CTavmereLayer root(surfaces);
    root.SetChild("g.i", ImageNode());
    root.CommitBack();
    auto image = std::dynamic_pointer_cast<CTavmereLayer>(root.GetChild("g.i"));
    EXPECT_FALSE(root.HasActiveTweens());

    const int handle = StartTween(values);
    image->AddTween(handle);
    EXPECT_TRUE(image->HasActiveTweens());
    EXPECT_TRUE(root.HasActiveTweens());

    // Hidden in the prepared state: its tweens do not count.
    image->SetProperties({{"visible", "0"}});
    EXPECT_FALSE(image->HasActiveTweens());
    EXPECT_FALSE(root.HasActiveTweens());
    image->SetProperties({{"visible", "1"}});

    // Ended: the handle stays but no longer counts.
    TweenRegistryUpdate(1000);
    // The second update, 1000 ms after the first, reaches the tween's length and ends it. The
    // node's handle set keeps the stale handle until CancelTweens.
    TweenRegistryUpdate(2000);
    ASSERT_FALSE(TweenRegistryExists(handle));
    EXPECT_EQ(image->GetTweens().size(), 1u);
    EXPECT_FALSE(root.HasActiveTweens());
    image->CancelTweens();
    EXPECT_TRUE(image->GetTweens().empty());
}

TEST_F(CTavmereLayerTest, FinishTweensKeepsTweensStartedByCompletionCallbacks)
{
    std::vector<int> values;
    auto node = ImageNode();
    auto *tween = new TTween<int>([&values](int v) { values.push_back(v); }, 0, 100, 1000, 0);
    int follow = 0;
    tween->SetOnComplete([&] {
        follow = StartTween(values);
        node->AddTween(follow);
    });
    node->AddTween(TweenRegistryAdd(tween));
    // Finishing runs the tween to its last value, 100, and its completion callback adds a new
    // handle. Only the finished handles are dropped, so the handle added during the callback
    // stays.
    node->FinishTweens();
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 100);
    ASSERT_NE(follow, 0);
    EXPECT_EQ(node->GetTweens(), std::set<int>{follow});
}

TEST_F(CTavmereLayerTest, DestructionCancelsTweens)
{
    std::vector<int> values;
    auto node = ImageNode();
    const int handle = StartTween(values);
    node->AddTween(handle);
    TweenRegistryUpdate(1000);
    TweenRegistryUpdate(1200);
    const size_t before = values.size();
    // Destroying the node removes its tween from the registry, so the next update adds no values.
    node.reset();
    TweenRegistryUpdate(1500);
    EXPECT_FALSE(TweenRegistryExists(handle));
    EXPECT_EQ(values.size(), before);
}

TEST_F(CTavmereLayerTest, SuspendAndResumeDrag)
{
    CTavmereLayer root(surfaces);
    auto a = ImageNode();
    auto b = ImageNode();
    a->SetDraggable(true);
    b->SetDraggable(true);
    root.SetChild("a", a);
    root.SetChild("g.b", b);
    root.SetChild("d", DisplayNode());
    root.CommitBack();
    auto back = std::dynamic_pointer_cast<ILayer>(b->GetBackProperties());

    root.SuspendDrag(true);
    // The second suspend finds nothing draggable, yet the resume below still restores both layers.
    // The state saved by the first suspend therefore survives the second call, and it reaches the
    // back page and the layer inside group g as well.
    root.SuspendDrag(true); // finds nothing draggable
    EXPECT_FALSE(a->IsDraggable());
    EXPECT_FALSE(b->IsDraggable());
    EXPECT_FALSE(back->IsDraggable());
    root.SuspendDrag(false);
    EXPECT_TRUE(a->IsDraggable());
    EXPECT_TRUE(b->IsDraggable());
    EXPECT_TRUE(back->IsDraggable());

    // A layer that was not draggable stays so.
    auto still = ImageNode();
    // Resuming restores only layers that were draggable when suspended.
    still->SuspendDrag(true);
    still->SuspendDrag(false);
    EXPECT_FALSE(still->IsDraggable());
}

TEST_F(CTavmereLayerTest, EventsEnabledThroughGroups)
{
    CTavmereLayer root(surfaces);
    auto shown = ImageNode();
    auto nested = ImageNode();
    root.SetChild("a", shown);
    root.SetChild("g.h.b", nested);
    root.SetChild("d", DisplayNode());
    root.CommitBack();
    auto prepared = ImageNode();
    root.SetChild("p", prepared); // only in the back map
    // The switch reaches layers nested in groups and the prepared child that exists only in the
    // back map, and it leaves other event kinds untouched.
    root.SetEventEnabled(ILayer::CLICK, false);
    EXPECT_FALSE(shown->IsEventEnabled(ILayer::CLICK));
    EXPECT_FALSE(nested->IsEventEnabled(ILayer::CLICK));
    EXPECT_FALSE(prepared->IsEventEnabled(ILayer::CLICK));
    EXPECT_TRUE(shown->IsEventEnabled(ILayer::ROLLOVER));
}

TEST_F(CTavmereLayerTest, ImagesAndMasksGoBackToTheCacheOnce)
{
    {
        auto layer = Layer("4x2");
        layer->SetMask(surfaces->Get("4x2/8"));
        ASSERT_NE(layer->GetMask(), nullptr);
        auto node = std::make_shared<CTavmereLayer>(surfaces, layer);
        // The cloned back page shares the images, yet each image is handed back only once when the
        // block's node and layer die. Both surfaces stay cached afterwards at zero uses.
        node->GetBackProperties(); // a cloned back page shares the images
        EXPECT_EQ(Uses("4x2"), 1);
        EXPECT_EQ(Uses("4x2/8"), 1);
    }
    EXPECT_EQ(Uses("4x2"), 0);
    EXPECT_EQ(Uses("4x2/8"), 0);
    EXPECT_EQ(surfaces->GetCached().size(), 2u);

    // Two nodes on one image each hand back their own use.
    auto first = ImageNode("8x8");
    auto second = ImageNode("8x8");
    EXPECT_EQ(Uses("8x8"), 2);
    first.reset();
    EXPECT_EQ(Uses("8x8"), 1);

    // A group hands back nothing itself; its children do as they die.
    auto group = std::make_shared<CTavmereLayer>(surfaces);
    group->SetChild("c", second);
    // The group still holds the node, so dropping the local pointer hands nothing back until the
    // group dies.
    second.reset();
    EXPECT_EQ(Uses("8x8"), 1);
    group.reset();
    EXPECT_EQ(Uses("8x8"), 0);

    // Animations hand back the images of their image-layer frames (each frame its own, as it dies).
    auto animation = std::make_shared<CAnimationLayer>();
    animation->AddFrame(MakeAnimationFrame(Layer("3x3"), surfaces), 0);
    animation->AddFrame(MakeAnimationFrame(Layer("5x5"), surfaces), 100);
    // A null frame is accepted. After the local pointer is dropped the node keeps the animation
    // alive, so the 3x3 use lasts until the node dies.
    animation->AddFrame(nullptr, 200);
    auto node = std::make_shared<CTavmereLayer>(surfaces, animation);
    animation.reset();
    EXPECT_EQ(Uses("3x3"), 1);
    node.reset();
    EXPECT_EQ(Uses("3x3"), 0);
    EXPECT_EQ(Uses("5x5"), 0);

    // Without a surface cache nothing is handed back.
    auto kept = Layer("6x6");
    // Built without a manager, the node hands back nothing, so the use taken by Layer remains.
    std::make_shared<CTavmereLayer>(nullptr, kept).reset();
    EXPECT_EQ(Uses("6x6"), 1);
}

TEST_F(CTavmereLayerTest, ClonesCopyTheEngineState)
{
    auto node = ImageNode();
    node->SetRestoreAlpha(90);
    // Handle 7 was never registered, and the clone copies it as it stands.
    node->AddTween(7);
    std::unique_ptr<IDisplayObject> copy(node->Clone(true));
    auto *layer = dynamic_cast<CTavmereLayer *>(copy.get());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetKind(), CLayerSet::LAYER);
    EXPECT_EQ(layer->GetRestoreAlpha(), 90);
    EXPECT_EQ(layer->GetTweens(), std::set<int>{7});
    EXPECT_EQ(layer->GetSurfaceManager(), surfaces);
    EXPECT_FALSE(layer->IsMoviePlaying());
}
