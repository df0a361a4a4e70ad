// Image layers made and deleted by the scenario, shown by "flip", and the click glyph settings that name them:
// blank surfaces of a colour, images and masks from files, the layer records a restored game replays, the
// prepared picture appearing only at the flip, and glyph layers hidden until a click wait shows them.
#include "LayerTestSupport.h"

#include "graphics/CDisplayObject.h"
#include "graphics/CSurfaceManager.h"

#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string NOT_LOADED = "指定されたファイルは見つからないか、非対応形式です。";

using TagLayerTest = LayerTagTest;

// Each case boots a fresh game, runs one lyc and checks the surface it made. The anchor is half of
// each side, rounded down: 101 x 3 gives 50, 1. In these cases a six-character colour gives a
// 24-bit surface and any other length a 32-bit one. The unreadable "zz0000" still makes the layer,
// with a zero pixel.
TEST_F(TagLayerTest, ABlankLayerTakesItsColourAndIsAnchoredAtItsCentre)
{
    struct Case
    {
        const char *tag;
        ISurface::PIXEL_BITS bits;
        uint32_t pixel;
        int width, height, anchorX, anchorY;
    };
    // Pixels are little-endian 32-bit words: blue, green, red, then alpha (0 without an alpha channel).
    const Case cases[] = {
        {"[lyc id=a width=100 height=50 color=ff0000]", ISurface::BITS_24, 0x00ff0000u, 100, 50, 50, 25},
        {"[lyc id=a width=100 height=50 color=80ff0000]", ISurface::BITS_32, 0x80ff0000u, 100, 50, 50, 25},
        {"[lyc id=a width=100 height=50 color=ff]", ISurface::BITS_32, 0x000000ffu, 100, 50, 50, 25},
        {"[lyc id=a width=101 height=3 color=0x12]", ISurface::BITS_32, 0x00000012u, 101, 3, 50, 1},
        {"[lyc id=a width=8 height=8 color=zz0000]", ISurface::BITS_24, 0x00000000u, 8, 8, 4, 4},
    };
    // Width, height and anchor are checked separately from the pixel, so a wrong anchor rule fails
    // even when the colour is right.
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.tag);
        Boot(std::string(c.tag) + "\n[stop]\n");
        Frame();
        std::shared_ptr<CLayerSet> layer = Layer("a");
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->GetKind(), CLayerSet::LAYER);
        ASSERT_TRUE(layer->GetSurface());
        EXPECT_EQ(layer->GetSurface()->GetPixelBits(), c.bits);
        EXPECT_EQ(layer->GetWidth(), c.width);
        EXPECT_EQ(layer->GetHeight(), c.height);
        EXPECT_EQ(FirstPixel(layer), c.pixel);
        EXPECT_EQ(layer->GetAnchorX(), c.anchorX);
        EXPECT_EQ(layer->GetAnchorY(), c.anchorY);
        EXPECT_EQ(layer->GetX(), 0);
        EXPECT_EQ(layer->GetAlpha(), 255);
        // Skipping the six characters of "color=" and cutting at ']' gives the colour text exactly
        // as written, for example "ff0000" or "0x12". The expected record is built from that text,
        // so the record keeps the raw parameter and not the parsed pixel.
        const std::string color = std::strstr(c.tag, "color=") + 6;
        EXPECT_THAT(LayerRecords("a"), ElementsAre("lyc:" + color.substr(0, color.find(']'))))
            << "the records of the id hold only this block";
        // Shut down after each case so that the next Boot starts with no layers and no records.
        Shutdown();
    }
}

// The picture is 4 x 2, so the width comes from the file and the anchor is 2, 1. The width, height
// and colour given in the tag are all ignored.
TEST_F(TagLayerTest, AnImageFileWinsOverTheBlankSurfaceKeys)
{
    Boot("[lyc id=pic file=pic.png width=100 height=50 color=ff0000]\n[stop]\n");
    // The image is written after Boot and before Frame, because the file is read only when the
    // frame runs the lyc.
    WriteImage("pic.png", 4, 2, ISurface::BITS_32, 0xff00ff00u);
    Frame();
    std::shared_ptr<CLayerSet> layer = Layer("pic");
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->GetWidth(), 4);
    EXPECT_EQ(layer->GetAnchorX(), 2);
    EXPECT_EQ(layer->GetAnchorY(), 1);
    // The alpha byte is masked off, so only the green of the file is compared.
    EXPECT_EQ(FirstPixel(layer) & 0xffffffu, 0x00ff00u);
}

// The blank layer from the first line must survive three failed attempts. These are a missing
// file, a mask that exists but is refused, and a mask that is missing.
TEST_F(TagLayerTest, AFileThatDoesNotLoadOrABadMaskChangesNothing)
{
    Boot("[lyc id=a width=4 height=4 color=ff0000]\n[lyc id=a file=missing.png width=4 height=4]\n"
         "[lyc id=a file=pic.png mask=rgba.png]\n[lyc id=a file=pic.png mask=nomask.png]\n[stop]\n");
    WriteImage("pic.png", 4, 4, ISurface::BITS_32, 0xff00ff00u);
    WriteImage("rgba.png", 4, 4, ISurface::BITS_32, 0xff808080u);
    Frame();
    // A missing file says where it was looked for; one that is there but will not do, nothing more.
    const std::string lookedIn = " (looked in: the game folder; there is no pack archive)";
    // The log line names only the attribute that failed. Only the two missing names get the note
    // of where they were looked for.
    EXPECT_THAT(LinesWith(NOT_LOADED), ElementsAre("main.iet(2): [lyc file=\"missing.png\"] " + NOT_LOADED + lookedIn,
                                                   "main.iet(3): [lyc mask=\"rgba.png\"] " + NOT_LOADED,
                                                   "main.iet(4): [lyc mask=\"nomask.png\"] " + NOT_LOADED + lookedIn));
    std::shared_ptr<CLayerSet> layer = Layer("a");
    ASSERT_TRUE(layer);
    // 0x00ff0000 is the 24-bit red of the first lyc, so none of the failing tags replaced it.
    EXPECT_EQ(FirstPixel(layer), 0x00ff0000u) << "the first layer stays";
    EXPECT_THAT(LayerRecords("a"), ElementsAre("lyc:ff0000"));
    // Every surface still held by the manager has a use count of zero, so the loads that failed
    // returned what they had taken.
    const CSurfaceManager &surfaces = *Stage().GetSurfaceManager();
    for (const auto &active : surfaces.GetActive())
        EXPECT_EQ(surfaces.GetUseCount(active.second.get()), 0) << active.first << " was handed back";
}

// A picture missed again and again at one place (a loop) is told once, with the note of where it was looked for;
// the same name missed at another place is told there with its note too, and once the file is there it loads.
TEST_F(TagLayerTest, AMissRepeatedAtOnePlaceIsToldOnceAndDoesNotHideTheFileOnceItIsThere)
{
    // The blocks are built by hand so that the same block can be dispatched again. The last
    // constructor argument is the line number the log reports.
    Boot("[stop]\n");
    Frame();
    const std::string lookedIn = " (looked in: the game folder; there is no pack archive)";
    CScriptBlock atOne("lyc", "id", "a", 1);
    atOne.SetAttribute("file", "gone");
    CScriptBlock atTwo("lyc", "id", "a", 2);
    atTwo.SetAttribute("file", "gone");
    for (int round = 0; round < 3; ++round)
        Engine().DispatchTag(atOne, false);
    Engine().DispatchTag(atTwo, false);
    const std::vector<std::string> lines = LinesWith(NOT_LOADED);
    // Three dispatches at one place and one at another give four lines, and each of them carries
    // the looked-in note.
    ASSERT_EQ(lines.size(), 4u) << "the log keeps every line at its most detailed level";
    for (const std::string &line : lines)
        EXPECT_NE(line.find(NOT_LOADED + lookedIn), std::string::npos) << line;
    EXPECT_NE(lines.back().find("(2): "), std::string::npos) << lines.back();
    // The block names "gone" with no extension, yet writing gone.png is enough for the next
    // dispatch to load it.
    WriteImage("gone.png", 4, 4, ISurface::BITS_32, 0xff00ff00u);
    Engine().DispatchTag(atOne, false);
    ASSERT_TRUE(Layer("a"));
    // The successful load adds no further not-loaded line.
    EXPECT_EQ(LinesWith(NOT_LOADED).size(), 4u);
}

// Without a cache budget of the game's own, a skip keeps the pictures it stops showing once it has decoded them a
// second time (it shows them again a few pages on); the end of the skip, and clear_cache, let them go, so that a
// picture replaced on disk is read again.
TEST_F(TagLayerTest, ASkipKeepsThePicturesItStopsShowingUntilItEndsOrTheCacheIsCleared)
{
    const CSurfaceManager *surfaces = nullptr;
    // The manager exists only after Boot, so the lambda reads it through a pointer that each round
    // sets afresh.
    const auto kept = [&surfaces] { return surfaces->GetCached().count("pic.png") == 1; };
    for (const bool byClearCache : {false, true})
    {
        SCOPED_TRACE(byClearCache ? "clear_cache" : "the end of the skip");
        // The scenario creates and deletes the same picture twice, so that it is decoded a second
        // time. It then flips and stops; the clear_cache after the first stop runs only if the
        // game is resumed.
        Boot("[lyc id=a file=pic.png]\n[lydel id=a]\n[lyc id=a file=pic.png]\n[lydel id=a]\n[flip]\n[stop]\n[file "
             "command=clear_cache]\n[stop]\n");
        WriteImage("pic.png", 4, 4, ISurface::BITS_32, 0xff00ff00u);
        surfaces = Stage().GetSurfaceManager().get();
        // Command skip is switched on before the first frame, so the whole first part runs as a
        // skip.
        Engine().GetServices().modeSwitches.SetCommandSkip(true, true);
        Frame();
        ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
        EXPECT_TRUE(kept());
        if (byClearCache)
        {
            // Resuming the game runs the clear_cache.
            Engine().SetStatus(STATUS::RUN);
        }
        else
        {
            // Switching the skip off is the other way to end the round.
            Engine().GetServices().modeSwitches.SetCommandSkip(false, true);
        }
        Frame();
        EXPECT_FALSE(kept());
        // A total of zero bytes means nothing decoded stays in the cache either.
        EXPECT_EQ(surfaces->GetTotalBytes(), 0);
        Shutdown();
    }
}

TEST_F(TagLayerTest, ABlankSurfaceOutsideTheSurfaceLimitsLeavesTheOldLayer)
{
    // Each side is checked on its own, so 65536 x 65536 (whose 32-bit product wraps to 0) is refused too.
    const char *const sizes[] = {"width=0 height=4",         "width=4 height=-1",        "width=16385 height=1",
                                 "width=65536 height=65536", "width=16384 height=16384", "width=x height=4"};
    // Every size listed here is refused, including a non-numeric width. A fresh boot per size
    // keeps each refusal separate.
    for (const char *size : sizes)
    {
        SCOPED_TRACE(size);
        Boot("[lyc id=a width=2 height=2 color=00ff00]\n[lyc id=a " + std::string(size) + " color=ff0000]\n[stop]\n");
        Frame();
        // No file was asked for: the line names the size, not a missing file.
        EXPECT_THAT(LinesWith(NOT_LOADED), IsEmpty());
        // The refusal is logged on the second line, with text naming the blank layer instead of
        // the not-loaded message.
        EXPECT_THAT(LinesWith("main.iet(2): [lyc width="),
                    ::testing::Contains(::testing::HasSubstr("] a blank layer of ")));
        ASSERT_TRUE(Layer("a"));
        EXPECT_EQ(Layer("a")->GetWidth(), 2) << "the old layer stays";
        EXPECT_EQ(FirstPixel(Layer("a")), 0x0000ff00u);
        EXPECT_THAT(LayerRecords("a"), ElementsAre("lyc:00ff00"));
        Shutdown();
    }
}

// The mask is 2 x 2 and the picture 4 x 4, so the mask is dropped. The second part deletes the
// layer and flips.
TEST_F(TagLayerTest, AMaskOfAnotherSizeIsDroppedAndHandedBack)
{
    Boot("[lyc id=a file=pic.png mask=small.png]\n[stop]\n[lydel id=a]\n[flip]\n[stop]\n");
    WriteImage("pic.png", 4, 4, ISurface::BITS_32, 0xff00ff00u);
    WriteImage("small.png", 2, 2, ISurface::BITS_8, 0x80u);
    Frame();
    ASSERT_TRUE(Layer("a"));
    EXPECT_FALSE(Layer("a")->GetMask());
    const CSurfaceManager &surfaces = *Stage().GetSurfaceManager();
    EXPECT_EQ(surfaces.GetActive().count("small.png"), 0u) << "handed back";
    // The picture is held once, by the layer alone.
    EXPECT_EQ(surfaces.GetUseCount(surfaces.GetActive().at("pic.png").get()), 1);
    // Resuming runs lydel and flip. After the flip nothing holds the picture any longer.
    Engine().SetStatus(STATUS::RUN);
    Frame();
    for (const auto &active : surfaces.GetActive())
        EXPECT_EQ(surfaces.GetUseCount(active.second.get()), 0) << active.first << " was handed back";
}

TEST_F(TagLayerTest, UidelDeletesOnlyTheNamedObject)
{
    // Counts its destructions through a reference to a local int, so the test can see how many
    // objects uidel destroyed.
    struct CCounted : CDisplayObject
    {
        explicit CCounted(int &deleted) : m_deleted(deleted) {}
        ~CCounted() override { ++m_deleted; }
        IDisplayObject *Clone(bool) const override { return nullptr; }
        int &m_deleted;
    };
    // A uidel naming an object that does not exist must neither destroy anything nor log a line.
    Boot("[uidel id=s1]\n[uidel id=none]\n[stop]\n");
    int deleted = 0;
    Stage().GetUIObjects()["s1"] = std::make_unique<CCounted>(deleted);
    Stage().GetUIObjects()["s2"] = std::make_unique<CCounted>(deleted);
    Frame();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(Stage().GetUIObjects().count("s1"), 0u);
    EXPECT_EQ(Stage().GetUIObjects().count("s2"), 1u);
    EXPECT_THAT(LinesWith("[uidel"), IsEmpty());
    // The objects hold a reference to the local counter. Clearing them here runs their destructors
    // while the counter still exists, instead of during teardown.
    Stage().GetUIObjects().clear();
}

// A mask is accepted only when its size matches the picture; this 8-bit mask is 4 x 4 like
// pic.png.
TEST_F(TagLayerTest, AGreyMaskOfTheSameSizeIsTaken)
{
    Boot("[lyc id=a file=pic.png mask=mask.png]\n[stop]\n");
    WriteImage("pic.png", 4, 4, ISurface::BITS_32, 0xff00ff00u);
    WriteImage("mask.png", 4, 4, ISurface::BITS_8, 0x80u);
    Frame();
    ASSERT_TRUE(Layer("a"));
    ASSERT_TRUE(Layer("a")->GetMask());
    EXPECT_EQ(Layer("a")->GetMask()->GetPixelBits(), ISurface::BITS_8);
}

// A dotted id makes its parents as groups, so "a.b" creates a group "a". "img" is an image layer,
// so "img.x" is not made, yet its record is kept.
TEST_F(TagLayerTest, PathsMakeGroupsAndDeletionTakesEverythingBelow)
{
    Boot("[lyc id=a.b width=2 height=2 color=ff0000]\n[lyc id=a.c width=2 height=2 color=00ff00]\n"
         "[lyc id=img width=2 height=2 color=0000ff]\n[lyc id=img.x width=2 height=2 color=0000ff]\n[flip]\n[stop]\n"
         "[lydel id=a]\n[animedel id=nothing]\n[stop]\n");
    Frame();
    ASSERT_TRUE(Layer("a"));
    EXPECT_EQ(Layer("a")->GetKind(), CLayerSet::GROUP);
    EXPECT_TRUE(Layer("a.b"));
    EXPECT_TRUE(Layer("a.c"));
    EXPECT_FALSE(Layer("img.x")) << "an image layer holds no children";
    EXPECT_THAT(LayerRecords("img.x"), ElementsAre("lyc:0000ff"));

    // An extra record stored under the group itself checks that the deletion also clears the
    // group's own list.
    Engine().GetServices().layerRecords.GetLists()["a"].push_back(CScriptBlock("lyprop", 1));
    Engine().SetStatus(STATUS::RUN);
    Frame();
    EXPECT_FALSE(Layer("a"));
    EXPECT_THAT(LayerRecords("a"), IsEmpty());
    EXPECT_THAT(LayerRecords("a.b"), IsEmpty());
    EXPECT_THAT(LayerRecords("a.c"), IsEmpty());
    // Deleting "a" leaves the records of unrelated ids such as "img" alone.
    EXPECT_THAT(LayerRecords("img"), ElementsAre("lyc:0000ff"));
    EXPECT_EQ(Stage().GetRootLayerSet()->GetChildren().count("a"), 1u) << "shown until the next flip";
    // Each deletion reports the surface cache in debug mode: four made (each deletes first), two deleted.
    EXPECT_EQ(LinesWith("Active(").size(), 6u);
    EXPECT_EQ(LinesWith("Cache (").size(), 6u);
}

TEST_F(TagLayerTest, ALayerMadeAgainReplacesTheFirstAndItsRecords)
{
    // The second lyc for the same id replaces the layer and leaves only its own record.
    Boot("[lyc id=a width=2 height=2 color=ff0000]\n[lyc id=a width=3 height=3 color=00ff00]\n[stop]\n");
    Frame();
    ASSERT_TRUE(Layer("a"));
    EXPECT_EQ(Layer("a")->GetWidth(), 3);
    EXPECT_THAT(LayerRecords("a"), ElementsAre("lyc:00ff00"));
}

TEST_F(TagLayerTest, AnEmptyIdMakesAndDeletesNothing)
{
    // The second lyc and the lydel have no id. Only the lyc's line is matched here; the first
    // layer survives both.
    Boot("[lyc id=a width=2 height=2 color=ff0000]\n[lyc width=2 height=2 color=ff0000]\n[lydel]\n[stop]\n");
    Frame();
    EXPECT_TRUE(Layer("a"));
    EXPECT_THAT(LayerRecords("a"), ElementsAre("lyc:ff0000"));
    EXPECT_THAT(LinesWith("[lyc]"), ElementsAre("main.iet(2): [lyc] id= names no layer"));
}

// A dotted path of that many names "n".
std::string DeepId(size_t depth)
{
    // DeepId builds "n" followed by ".n" depth-1 times, so depth 3 gives "n.n.n" (2*depth-1
    // bytes). Depth 0 or 1 both give "n".
    std::string id = "n";
    id.reserve(depth * 2);
    for (size_t i = 1; i < depth; ++i)
        id += ".n";
    return id;
}

const std::string NOT_MADE = "レイヤーIDの階層が深すぎるか長すぎるため、レイヤーを作成できません。";

// Each of five tags that make a layer is tried with three ids. These are a hundred thousand names,
// one name over the depth limit, and one byte over the length limit.
TEST_F(TagLayerTest, EveryTagThatMakesALayerRefusesAnIdTooDeepOrTooLong)
{
    const std::string deep = DeepId(100000);
    const char *const tags[] = {"[lyc id=%s width=8 height=8 color=ff]", "[anime mode=init id=%s file=pic.png]",
                                "[video id=%s file=movie.mja]", "[backloglayer id=%s bind=1]",
                                "[chgmsg id=%s layered=1]"};
    const std::string ids[] = {deep, DeepId(CLayerSet::MAX_PATH_DEPTH + 1),
                               std::string(CLayerSet::MAX_PATH_LENGTH + 1, 'x')};
    for (const char *tag : tags)
        for (const std::string &id : ids)
        {
            SCOPED_TRACE(std::string(tag) + " with " + std::to_string(id.size()) + " bytes");
            std::string line = tag;
            // The id is put in place of the "%s" in the tag text.
            line.replace(line.find("%s"), 2, id);
            // A layer made on the next line shows that the refusal does not stop the script.
            Boot(line + "\n[lyc id=after width=8 height=8 color=ff]\n[stop]\n");
            WriteImage("pic.png", 4, 4, ISurface::BITS_32, 0xff00ff00u);
            Frame();
            const std::vector<std::string> lines = LinesWith(NOT_MADE);
            ASSERT_EQ(lines.size(), 1u);
            // The id can be about 200000 bytes long, yet the log line stays short.
            EXPECT_LT(lines[0].size(), 400u) << "the line shows the id's beginning only";
            EXPECT_EQ(lines[0].compare(0, 14, "main.iet(1): ["), 0) << lines[0];
            EXPECT_TRUE(Layer("after")) << "the game goes on";
            EXPECT_FALSE(Layer("n"));
            // Neither the first name nor the first eight bytes of the id were left behind as a
            // partly built layer.
            EXPECT_FALSE(Layer(std::string(id, 0, 8)));
            // The chgmsg case must not have switched the current message layer.
            EXPECT_EQ(Var("s.current_message_layer"), "");
            EXPECT_EQ(Engine().GetServices().layerRecords.GetLists().count(id), 0u);
            Shutdown();
        }
}

TEST_F(TagLayerTest, AnIdAsDeepAndAsLongAsAllowedMakesItsLayer)
{
    // Exactly at the limits, in both depth and length, the layer must still be made and drawn.
    const std::string deepest = DeepId(CLayerSet::MAX_PATH_DEPTH);
    const std::string longest(CLayerSet::MAX_PATH_LENGTH, 'x');
    Boot("[lyc id=" + deepest + " width=8 height=8 color=0000ff]\n[lyc id=" + longest +
         " width=8 height=8 color=0000ff]\n[flip]\n[stop]\n[lydel id=n]\n[stop]\n");
    Frame();
    EXPECT_TRUE(LinesWith(NOT_MADE).empty());
    ASSERT_TRUE(Layer(deepest));
    ASSERT_TRUE(Layer(longest));
    EXPECT_EQ(ScreenPixel(0, 0), 0x0000ffu) << "drawn";
    Engine().SetStatus(STATUS::RUN);
    Frame();
    // Deleting the top name "n" removes the whole deep chain and its records.
    EXPECT_FALSE(Layer("n")) << "deleted with everything below";
    EXPECT_TRUE(LayerRecords(deepest).empty());
}

TEST_F(TagLayerTest, ASaveHoldingALayerIdTooDeepLoadsWithoutThatLayer)
{
    Boot("[lyc id=bg width=8 height=8 color=ff]\n[stop]\n");
    Frame();
    // A crafted save: one layer record whose id has a hundred thousand names, and an edit of that id.
    const std::string deep = DeepId(100000);
    CScriptBlock made("lyc", "id", deep, 1);
    made.SetAttribute("width", "8");
    made.SetAttribute("height", "8");
    made.SetAttribute("color", "ff0000");
    CScriptBlock moved("lyprop", "id", deep, 2);
    moved.SetAttribute("left", "4");
    // The record list holds the creation and a later edit, both under the over-deep id.
    Engine().GetServices().layerRecords.GetLists()[deep] = {made, moved};
    Engine().DispatchTag(CScriptBlock("save", "file", "crafted.dat", 1), false);
    // The entry is erased after saving, so it can come back only from the save file.
    Engine().GetServices().layerRecords.GetLists().erase(deep);
    Load("crafted.dat");
    // Only one refusal is logged, although the save holds two records for the id.
    EXPECT_EQ(LinesWith(NOT_MADE).size(), 1u);
    EXPECT_TRUE(Layer("bg")) << "the rest of the save is restored";
    EXPECT_FALSE(Layer("n"));
}

TEST_F(TagLayerTest, ThePreparedPictureShowsFromTheFlipOn)
{
    // The flip comes after the first stop, so the first frame draws nothing from the prepared
    // picture.
    Boot("[lyc id=bg width=320 height=240 color=ff0000]\n[stop]\n[flip]\n[stop]\n");
    Frame();
    EXPECT_EQ(ScreenPixel(10, 10), 0x000000u);
    Engine().SetStatus(STATUS::RUN);
    Frame();
    EXPECT_EQ(ScreenPixel(10, 10), 0xff0000u);
}

// Each case runs its glyph tags in turn and checks the default glyph entry. Later tags keep
// earlier values they do not set: rptop=7 survives the second tag. With no rplayer, or with
// homing, the page glyph takes the line's layer and position. A bare glyph disables both glyphs
// but keeps their paths.
TEST_F(TagLayerTest, GlyphSettingsFollowTheirParameters)
{
    struct Case
    {
        const char *tags;
        bool lineEnabled, pageEnabled;
        const char *linePath, *pagePath;
        CPoint linePosition, pagePosition;
        bool homing;
    };
    const Case cases[] = {
        {"[glyph layer=g left=4 top=-2]", true, true, "g", "g", CPoint(4, -2), CPoint(4, -2), false},
        {"[glyph layer=g rplayer=p rptop=7][glyph layer=g rplayer=p rpleft=10]", true, true, "g", "p", CPoint(0, 0),
         CPoint(10, 7), false},
        {"[glyph layer=g left=4 rplayer=p rpleft=1 homing=1][glyph]", false, false, "g", "g", CPoint(4, 0),
         CPoint(4, 0), true},
        {"[glyph layer=g homing=1][glyph layer=h][glyph layer=h homing=0]", true, true, "h", "h", CPoint(0, 0),
         CPoint(0, 0), false},
        {"[glyph rplayer=p]", false, true, "", "p", CPoint(0, 0), CPoint(0, 0), false},
    };
    Boot("[stop]\n");
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.tags);
        // The map is cleared so that no case inherits the settings of the one before.
        Engine().m_glyphs.clear();
        // Each case gets its own file, named by its index in the array.
        const std::string file = "case" + std::to_string(&c - cases) + ".iet";
        m_directory.Write(file, std::string(c.tags) + "\n[stop]\n");
        ASSERT_FALSE(Engine().Jump(file, ""));
        Frame();
        // The key "" is the default glyph entry that the tags set.
        const CGlyphInfo &glyph = Engine().m_glyphs[""];
        EXPECT_EQ(glyph.m_lineEnabled, c.lineEnabled);
        EXPECT_EQ(glyph.m_pageEnabled, c.pageEnabled);
        EXPECT_EQ(glyph.m_linePath, c.linePath);
        EXPECT_EQ(glyph.m_pagePath, c.pagePath);
        EXPECT_EQ(glyph.m_linePosition.GetX(), c.linePosition.GetX());
        EXPECT_EQ(glyph.m_linePosition.GetY(), c.linePosition.GetY());
        EXPECT_EQ(glyph.m_pagePosition.GetX(), c.pagePosition.GetX());
        EXPECT_EQ(glyph.m_pagePosition.GetY(), c.pagePosition.GetY());
        EXPECT_EQ(glyph.m_homing, c.homing);
    }
}

// The glyph tag hides both layers at once. The first [@] shows the line glyph. The second [@] is
// followed by [rp], so it shows the page glyph instead.
TEST_F(TagLayerTest, GlyphLayersHideAtOnceAndShowInTheirClickWaits)
{
    Boot("[lyc id=line width=4 height=4 color=ffffff][lyc id=page width=4 height=4 color=ffffff][flip]\n"
         "[glyph layer=line rplayer=page]\nあ[@]い[@]\n[rp]\n[stop]\n");
    Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    EXPECT_FALSE(Layer("line")->GetVisible());
    EXPECT_FALSE(Layer("page")->GetVisible());
    // The first frame only reaches the wait; the second draws the glyph.
    Frame();
    EXPECT_TRUE(Layer("line")->GetVisible()) << "the click wait's glyph";
    EXPECT_FALSE(Layer("page")->GetVisible());
    Tap(KEY_RETURN);
    EXPECT_FALSE(Layer("line")->GetVisible());
    EXPECT_TRUE(Layer("page")->GetVisible()) << "a page break next: the page glyph";
    Tap(KEY_RETURN);
    EXPECT_FALSE(Layer("page")->GetVisible());
}

TEST_F(TagLayerTest, AHomingGlyphStandsAfterTheLastCharacter)
{
    Boot("[lyc id=g width=4 height=4 color=ffffff][flip]\n[glyph layer=g left=2 top=3 homing=1]\nあい[@]\n[stop]\n");
    // Two frames as before: one reaches the wait and the next shows the glyph.
    Frame();
    Frame();
    EXPECT_EQ(Engine().m_shownGlyph, "g");
    ASSERT_EQ(Text().GetLines().size(), 1u);
    // The homing glyph is carried by the text itself, either as the line's end glyph or as the
    // last block's inline glyph.
    EXPECT_TRUE(Text().GetLines()[0]->GetEndGlyph() || Text().GetLines()[0]->GetBlocks().back()->GetInlineGlyph())
        << "carried at the end of the text";
    Tap(KEY_RETURN);
    // The glyph layer is out of the layer tree while the text carries it, and comes back hidden
    // after the wait.
    ASSERT_TRUE(Layer("g")) << "back in the tree after the wait";
    EXPECT_FALSE(Layer("g")->GetVisible());
}

} // namespace
} // namespace test
} // namespace tavmere
