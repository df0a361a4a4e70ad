// Layer sets: shown and prepared states, commits, dotted paths, sibling order and forwarding to the pages.
#include "graphics/CLayerSet.h"

#include "graphics/BoundsPolygon.h"
#include "graphics/CLayer.h"
#include "graphics/CSurface.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tavmere;

namespace
{

// A display object that writes its passes into a shared log: "name" for a draw (with "@x/alpha" when asked),
// "u:name" for an update.
class CProbe : public CDisplayObject
{
public:
    // Records every update as "u:" plus the name, then runs onUpdate if one is set, so a test can
    // change the tree while an update pass is still running.
    CProbe(std::vector<std::string> &log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void OnUpdate(const CMatrix2D &, float, int) override
    {
        m_log.push_back("u:" + m_name);
        if (onUpdate)
            onUpdate();
    }
    // Finds where the world matrix puts the local origin, so the "@x" part of a detailed entry
    // holds the sum of all the offsets above this object. The alpha is cut to an int, so 128 is
    // logged as "128".
    void OnDraw(const CMatrix2D &world, float alpha, int) override
    {
        float x, y;
        world.TransformPoint(0, 0, x, y);
        m_log.push_back(m_name + (detailed ? "@" + std::to_string(int(x)) + "/" + std::to_string(int(alpha)) : ""));
    }
    std::function<void()> onUpdate;
    bool detailed = false;

private:
    std::vector<std::string> &m_log;
    std::string m_name;
};

// Joins the parts with single spaces and leaves out the leading space, so {"a","x"} gives "a x"
// and an empty list gives "".
std::string Join(const std::vector<std::string> &parts)
{
    std::string out;
    for (const auto &part : parts)
        out += (out.empty() ? "" : " ") + part;
    return out;
}

class CLayerSetTest : public ::testing::Test
{
public:
    // Returns a display node: a CLayerSet that wraps a CProbe writing to this fixture's log under
    // the given name.
    std::shared_ptr<CLayerSet> Node(const std::string &name)
    {
        return std::make_shared<CLayerSet>(std::shared_ptr<IDisplayObject>(std::make_shared<CProbe>(log, name)));
    }
    // Returns an image-layer node: a CLayer with no renderer and a 4x2, 32-bit surface. It writes
    // nothing to the log, but it has bounds and ILayer state.
    std::shared_ptr<CLayerSet> ImageNode()
    {
        auto layer = std::make_shared<CLayer>(nullptr);
        auto surface = std::make_shared<CSurface>();
        surface->Init(4, 2, ISurface::BITS_32, 0);
        layer->SetSurface(surface);
        return std::make_shared<CLayerSet>(layer);
    }

protected:
    // Each pass helper first clears the log, so the string it returns holds only that one pass
    // over the node. The pass starts from the identity matrix and an alpha of 255.
    std::string Draw(CLayerSet &node)
    {
        log.clear();
        node.Draw(CMatrix2D(), 255.0f);
        return Join(log);
    }
    std::string DrawBack(CLayerSet &node)
    {
        log.clear();
        node.DrawBack(CMatrix2D(), 255.0f);
        return Join(log);
    }
    std::string Update(CLayerSet &node)
    {
        log.clear();
        node.Update(CMatrix2D(), 255.0f);
        return Join(log);
    }

    std::vector<std::string> log;
};

} // namespace

// Each case starts from a committed tree of "a" and group "g" holding "x". It checks that Draw
// still shows the old state and DrawBack shows the change. After CommitBack both must match, and
// no back map or back page may be left.
TEST_F(CLayerSetTest, ChangesArePreparedUntilTheCommit)
{
    struct Case
    {
        const char *what;
        std::function<void(CLayerSetTest &, CLayerSet &)> change;
        const char *shown;    // Draw before the commit
        const char *prepared; // DrawBack before the commit
        const char *after;    // Draw after the commit
    };
    const Case cases[] = {
        {"add", [](CLayerSetTest &t, CLayerSet &root) { root.SetChild("b", t.Node("b")); }, "a x", "a b x", "a b x"},
        {"erase", [](CLayerSetTest &, CLayerSet &root) { root.SetChild("a", nullptr); }, "a x", "x", "x"},
        {"erase a missing name", [](CLayerSetTest &, CLayerSet &root) { root.SetChild("zz", nullptr); }, "a x", "a x",
         "a x"},
        {"replace", [](CLayerSetTest &t, CLayerSet &root) { root.SetChild("a", t.Node("a2")); }, "a x", "a2 x", "a2 x"},
        {"new intermediate group", [](CLayerSetTest &t, CLayerSet &root) { root.SetChild("n.b", t.Node("b")); }, "a x",
         "a x b", "a x b"},
        {"into an existing group", [](CLayerSetTest &t, CLayerSet &root) { root.SetChild("g.y", t.Node("y")); }, "a x",
         "a x y", "a x y"},
        {"empty node on a new path", [](CLayerSetTest &, CLayerSet &root) { root.SetChild("n.b", nullptr); }, "a x",
         "a x", "a x"},
        {"through a display node", [](CLayerSetTest &t, CLayerSet &root) { root.SetChild("a.b", t.Node("b")); }, "a x",
         "a x", "a x"},
        {"back page of a child",
         [](CLayerSetTest &, CLayerSet &root) { root.GetChild("a")->GetBackProperties()->SetVisible(false); }, "a x",
         "x", "x"},
        {"back page of a group",
         [](CLayerSetTest &, CLayerSet &root) { root.GetChild("g")->GetBackProperties()->SetXScale(0); }, "a x", "a",
         "a"},
        {"setter on the node reaches both pages",
         [](CLayerSetTest &, CLayerSet &root) {
             // This call first creates a back page. The setter on the next line must then reach
             // the shown page and that back page together, so "a" is the result both before and
             // after the commit.
             root.GetChild("g")->GetBackProperties();
             root.GetChild("g")->SetVisible(false);
         },
         "a", "a", "a"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        CLayerSet root;
        root.SetChild("a", Node("a"));
        root.SetChild("g.x", Node("x"));
        // Commits the starting tree, so the change in each case is the only thing that is prepared
        // and not yet shown.
        root.CommitBack();
        c.change(*this, root);
        EXPECT_EQ(Draw(root), c.shown);
        EXPECT_EQ(DrawBack(root), c.prepared);
        root.CommitBack();
        EXPECT_EQ(Draw(root), c.after);
        EXPECT_EQ(DrawBack(root), c.after);
        EXPECT_FALSE(root.HasBackChildren());
        EXPECT_FALSE(root.HasBackPage());
    }
}

// A back map is made only at the level whose child list changes. A change below an existing group
// fills the group's own map and leaves the root's map alone.
TEST_F(CLayerSetTest, BackMapsAreMadeOnlyWhereSomethingChanges)
{
    CLayerSet root;
    root.SetChild("g.x", Node("x"));
    root.CommitBack();
    EXPECT_FALSE(root.HasBackChildren());

    // A change below an existing group prepares it in the group's own map.
    root.SetChild("g.y", Node("y"));
    EXPECT_FALSE(root.HasBackChildren());
    EXPECT_TRUE(root.GetChild("g")->HasBackChildren());
    EXPECT_EQ(root.GetChild("g")->GetChildren().size(), 1u);
    EXPECT_EQ(root.GetChild("g")->GetBackChildren().size(), 2u);
    root.CommitBack();

    // Erasing a name that does not exist still makes the back map.
    root.SetChild("nothing", nullptr);
    EXPECT_TRUE(root.HasBackChildren());
    root.CommitBack();
    // The erase of the missing name made a back map, but the commit still leaves only "g" among
    // the root's children.
    EXPECT_EQ(root.GetChildren().size(), 1u);
}

// The names show the order: integer names come first in numeric order, so 9 comes before 10, and
// the text names "a" and "b" follow. An update walks that order in reverse, topmost first, on both
// the shown and the prepared state.
TEST_F(CLayerSetTest, SiblingsDrawInNameOrderAndUpdateTopmostFirst)
{
    CLayerSet root;
    for (const char *name : {"b", "10", "a", "9"})
        root.SetChild(name, Node(name));
    root.CommitBack();
    EXPECT_EQ(Draw(root), "9 10 a b");
    EXPECT_EQ(Update(root), "u:b u:a u:10 u:9");
    log.clear();
    root.UpdateBack(CMatrix2D(), 255.0f);
    EXPECT_EQ(Join(log), "u:b u:a u:10 u:9");
}

// The empty name, "00" and "-" all find the child named "0". A path ends in nullptr when it passes
// through a display node or an image-layer node, or when it names a child that does not exist.
TEST_F(CLayerSetTest, PathLookup)
{
    CLayerSet root;
    auto zero = Node("zero");
    auto leaf = Node("leaf");
    auto image = ImageNode();
    root.SetChild("0", zero);
    root.SetChild("g.h.leaf", leaf);
    root.SetChild("img", image);
    image->SetChild("c", Node("c"));
    struct Case
    {
        const char *path;
        CLayerSet *expected;
    };
    const Case cases[] = {
        {"", zero.get()}, // the empty head is an integer name, 0
        {"00", zero.get()}, {"-", zero.get()},          {"g.h.leaf", leaf.get()}, {"g.h", root.GetChild("g.h").get()},
        {"g.x", nullptr},   {"g.h.leaf.more", nullptr}, // below a display node
        {"img.c", nullptr},                             // an image-layer node is not a group
        {"g.", nullptr},                                // the group has no child named 0
        {"nope", nullptr},
    };
    ASSERT_NE(root.GetChild("g.h"), nullptr);
    EXPECT_EQ(root.GetChild("g.h")->GetKind(), CLayerSet::GROUP);
    for (const Case &c : cases)
        EXPECT_EQ(root.GetChild(c.path).get(), c.expected) << "\"" << c.path << "\"";
    // Lookups see the prepared state.
    root.SetChild("late", Node("late"));
    EXPECT_NE(root.GetChild("late"), nullptr);
    // GetChild reads the prepared state, while GetChildren returns only the committed map, which
    // does not have "late" before the commit.
    EXPECT_TRUE(root.GetChildren().count("late") == 0);
}

// A path of names "n" joined by dots.
std::string DeepPath(size_t depth)
{
    // Builds depth names joined by dots, so DeepPath(3) is "n.n.n". A depth of 0 or 1 both give
    // "n".
    std::string path = "n";
    for (size_t i = 1; i < depth; ++i)
        path += ".n";
    return path;
}

// Builds, draws, commits, erases and rebuilds a tree exactly MAX_PATH_DEPTH names deep. When the
// scope ends, the weak pointer shows whether the whole chain of groups let go of the leaf.
TEST_F(CLayerSetTest, ATreeAsDeepAsAPathMayGoIsMadeDrawnCommittedAndFreed)
{
    const std::string deepest = DeepPath(CLayerSet::MAX_PATH_DEPTH);
    std::weak_ptr<CLayerSet> held;
    {
        CLayerSet root;
        auto leaf = Node("leaf");
        // Only a weak reference is kept here, so the check at the end is not affected by this test
        // holding the leaf.
        held = leaf;
        ASSERT_TRUE(root.SetChild(deepest, leaf));
        EXPECT_EQ(root.GetChild(deepest), leaf);
        EXPECT_EQ(DrawBack(root), "leaf");
        EXPECT_EQ(Draw(root), "") << "shown only after the commit";
        root.CommitBack();
        EXPECT_EQ(Draw(root), "leaf");
        EXPECT_EQ(Update(root), "u:leaf");
        // Deleting the deepest node leaves the groups above it.
        ASSERT_TRUE(root.SetChild(deepest, nullptr));
        EXPECT_EQ(root.GetChild(deepest), nullptr);
        EXPECT_NE(root.GetChild(DeepPath(CLayerSet::MAX_PATH_DEPTH - 1)), nullptr);
        root.CommitBack();
        EXPECT_EQ(Draw(root), "");
        ASSERT_TRUE(root.SetChild(deepest, leaf));
        root.CommitBack();
        // After this reset the tree holds the only strong reference to the leaf.
        leaf.reset();
    }
    EXPECT_TRUE(held.expired()) << "the tree freed every node";
}

TEST_F(CLayerSetTest, APathTooDeepOrTooLongIsRefusedAndChangesNothing)
{
    struct Case
    {
        std::string path;
        bool fits;
    };
    const std::string longName(CLayerSet::MAX_PATH_LENGTH, 'x');
    // Each path is tried on its own fresh root. The limits are exactly MAX_PATH_DEPTH names and
    // MAX_PATH_LENGTH characters. A string of MAX_PATH_DEPTH + 1 dots splits into MAX_PATH_DEPTH +
    // 2 empty names, which is too deep.
    const Case cases[] = {
        {DeepPath(CLayerSet::MAX_PATH_DEPTH), true},
        {DeepPath(CLayerSet::MAX_PATH_DEPTH + 1), false},
        {DeepPath(100000), false},
        {longName, true},
        {longName + "x", false},
        {std::string(CLayerSet::MAX_PATH_DEPTH + 1, '.'), false}, // empty names count as names
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.path.size());
        EXPECT_EQ(CLayerSet::PathFits(c.path), c.fits);
        CLayerSet root;
        EXPECT_EQ(root.SetChild(c.path, Node("x")), c.fits);
        EXPECT_EQ(root.GetChild(c.path) != nullptr, c.fits);
        // If a refused path left any intermediate groups behind, the root's back map would not be
        // empty.
        EXPECT_EQ(root.GetBackChildren().empty(), !c.fits) << "a refused path makes no group on the way";
        // An erase along a path that is far too deep is refused as well, even though it would add
        // nothing.
        EXPECT_FALSE(root.SetChild(std::string(200000, '.'), nullptr));
    }
}

// Children are committed inside a display node and inside an image-layer node, but a pass over the
// root runs only each node's own page. So only "d" is drawn and updated, and c and c2 never
// appear.
TEST_F(CLayerSetTest, DisplayAndImageNodesRunOnlyTheirPage)
{
    CLayerSet root;
    auto display = Node("d");
    auto image = ImageNode();
    display->SetChild("c", Node("c"));
    image->SetChild("c", Node("c2"));
    display->CommitBack();
    image->CommitBack();
    root.SetChild("d", display);
    root.SetChild("i", image);
    root.CommitBack();
    EXPECT_EQ(Draw(root), "d");
    EXPECT_EQ(Update(root), "u:d");
    EXPECT_EQ(display->GetKind(), CLayerSet::DISPLAY);
    EXPECT_EQ(image->GetKind(), CLayerSet::LAYER);
}

TEST_F(CLayerSetTest, GroupsPassTheirTransformAndAlphaToChildren)
{
    CLayerSet root;
    auto child = std::make_shared<CProbe>(log, "x");
    child->detailed = true;
    child->SetLeft(1);
    root.SetChild("g.x", std::make_shared<CLayerSet>(std::shared_ptr<IDisplayObject>(child)));
    root.CommitBack();
    auto group = root.GetChild("g");
    group->SetLeft(10);
    group->SetAlpha(128);
    // The offsets add up as 10 from the group plus 1 from the child, giving 11. The group's alpha
    // of 128 reaches the child as 128.
    EXPECT_EQ(Draw(root), "x@11/128");
    group->SetVisible(false);
    EXPECT_EQ(Draw(root), "");
    EXPECT_EQ(Update(root), "");
    // An invisible group skips both draw and update for its children, and the group itself reports
    // a width of 0.
    EXPECT_EQ(group->GetWidth(), 0);
}

// GetBackProperties creates the back page once and then returns the same object.
// PeekBackProperties returns it too. A value set only on the back page shows on the node after
// CommitBack.
TEST_F(CLayerSetTest, BackPages)
{
    auto node = Node("a");
    auto first = node->GetBackProperties();
    EXPECT_EQ(node->GetBackProperties(), first);
    EXPECT_EQ(node->PeekBackProperties(), first);
    first->SetLeft(7);
    EXPECT_EQ(node->GetX(), 0);
    node->SetAlpha(50); // both pages
    EXPECT_EQ(first->GetAlpha(), 50);
    EXPECT_EQ(node->GetAlpha(), 50);
    node->CommitBack();
    EXPECT_EQ(node->GetX(), 7);
    // After the commit the same object is still returned, yet HasBackPage reports false.
    EXPECT_EQ(node->PeekBackProperties().get(), first.get());
    EXPECT_FALSE(node->HasBackPage());

    // An image layer's back page is a whole layer, which the node's ILayer setters reach too.
    auto image = ImageNode();
    auto back = std::dynamic_pointer_cast<ILayer>(image->GetBackProperties());
    ASSERT_NE(back, nullptr);
    image->SetColorKey(0x123456);
    image->SetDraggable(true);
    EXPECT_EQ(back->GetColorKey(), 0x123456);
    EXPECT_TRUE(back->IsDraggable());
    EXPECT_EQ(image->GetColorKey(), 0x123456);
    EXPECT_EQ(back->GetSurface(), image->GetSurface());
    back->SetClickableThreshold(9); // shows after the commit
    // The threshold was set on the back page only, so the shown value stays 0 until the commit.
    EXPECT_EQ(image->GetClickableThreshold(), 0);
    image->CommitBack();
    EXPECT_EQ(image->GetClickableThreshold(), 9);
}

// A group and a display node both accept every ILayer setter and ignore it, and each getter
// returns its empty value: false, 0 or nullptr.
TEST_F(CLayerSetTest, LayerOperationsOfGroupsAndDisplayNodesAreEmpty)
{
    CLayerSet group;
    auto display = Node("d");
    for (CLayerSet *node : {&group, display.get()})
    {
        node->SetDraggable(true);
        node->SetColorKey(5);
        node->SetEventHandler(ILayer::CLICK, [] {});
        auto surface = std::make_shared<CSurface>();
        node->SetSurface(surface);
        EXPECT_FALSE(node->IsDraggable());
        EXPECT_EQ(node->GetColorKey(), 0);
        EXPECT_EQ(node->GetClickableThreshold(), 0);
        EXPECT_FALSE(node->GetEventHandler(ILayer::CLICK));
        EXPECT_FALSE(node->IsEventEnabled(ILayer::CLICK));
        EXPECT_EQ(node->GetSurface(), nullptr);
        EXPECT_EQ(node->GetMask(), nullptr);
    }
}

// Clone(true) copies position and shares the committed child nodes, but it keeps its own back map.
// So a child added to the copy is not prepared in the original, and the copy still commits after
// the original is destroyed.
TEST_F(CLayerSetTest, ClonesShareChildrenButRunTheirOwnState)
{
    auto original = std::make_shared<CLayerSet>();
    original->SetChild("a", Node("a"));
    original->CommitBack();
    original->SetLeft(3);
    // Clone returns a raw pointer that the caller owns, so it goes straight into a unique_ptr.
    std::unique_ptr<CLayerSet> copy(dynamic_cast<CLayerSet *>(original->Clone(true)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetChild("a"), original->GetChild("a"));
    EXPECT_EQ(copy->GetX(), 3);
    copy->SetChild("b", Node("b"));
    EXPECT_EQ(DrawBack(*copy), "a b");
    EXPECT_EQ(DrawBack(*original), "a");
    // The copy keeps working once the node it was made from is gone.
    original.reset();
    copy->CommitBack();
    EXPECT_EQ(Draw(*copy), "a b");

    // Clone(false) gives an empty group with default properties and none of the children.
    std::unique_ptr<IDisplayObject> blank(copy->Clone(false));
    auto *group = dynamic_cast<CLayerSet *>(blank.get());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetKind(), CLayerSet::GROUP);
    EXPECT_TRUE(group->GetChildren().empty());
    EXPECT_EQ(group->GetX(), 0);
}

// The back page handed out by a group outlives the group here. Drawing or updating it afterwards
// reaches no children and writes nothing to the log.
TEST_F(CLayerSetTest, AHolderThatOutlivesItsGroupDrawsNothing)
{
    auto group = std::make_shared<CLayerSet>();
    group->SetChild("a", Node("a"));
    auto holder = group->GetBackProperties();
    group.reset();
    log.clear();
    holder->Draw(CMatrix2D(), 255.0f);
    holder->Update(CMatrix2D(), 255.0f);
    EXPECT_TRUE(log.empty());
}

TEST_F(CLayerSetTest, AnUpdateHandlerMayChangeAndCommitTheTree)
{
    CLayerSet root;
    auto top = std::make_shared<CProbe>(log, "top");
    root.SetChild("z", std::make_shared<CLayerSet>(std::shared_ptr<IDisplayObject>(top)));
    root.SetChild("m", Node("m"));
    root.SetChild("a", Node("a"));
    root.CommitBack();
    // Update runs z first, then m, then a. During z's update the handler erases m and z and
    // commits. The pass still finishes over the list it started with, so the log reads "u:top u:m
    // u:a", and the next draw shows only "a".
    top->onUpdate = [&root] {
        root.SetChild("m", nullptr);
        root.SetChild("z", nullptr);
        root.CommitBack();
    };
    // The pass finishes over the children it started with.
    EXPECT_EQ(Update(root), "u:top u:m u:a");
    EXPECT_EQ(Draw(root), "a");
}

TEST_F(CLayerSetTest, BoundsOfAGroupAreThoseOfItsChildren)
{
    CLayerSet root;
    root.SetChild("g.i", ImageNode());
    root.CommitBack();
    root.GetChild("g")->SetLeft(10);
    root.GetChild("g.i")->SetLeft(1);
    root.GetChild("g.i")->SetTop(1);
    std::vector<CBoundsPolygon> bounds;
    // The image is 4x2 pixels. It is moved by 10 from the group and by 1,1 from its own offset, so
    // its corner sits at 11,1.
    root.CollectBounds(bounds, CMatrix2D(), false);
    ASSERT_EQ(bounds.size(), 1u);
    // The outer ring is closed: five points for four corners, with the first point repeated at the
    // end.
    const auto &ring = bounds[0].shape.outer();
    ASSERT_EQ(ring.size(), 5u);
    EXPECT_FLOAT_EQ(ring[0].x(), 11.0f);
    EXPECT_FLOAT_EQ(ring[0].y(), 1.0f);
    // The opposite corner is at 11 + 4 - 1 = 14 and 1 + 2 - 1 = 2, so it marks the last pixel and
    // not the edge just past it.
    EXPECT_FLOAT_EQ(ring[2].x(), 14.0f);
    EXPECT_FLOAT_EQ(ring[2].y(), 2.0f);
}
