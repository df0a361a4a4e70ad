// The "var" tag's engine-state queries through scenarios, in Shift_JIS and UTF-8 games. The engine as it stands
// (no stage, message layers, records or backlog; no music yet) answers as for "none"; with the sound managers
// set on the engine and a layer tree, message records and backlog pages added to its sources, the queries read
// them.
#include "VarTestSupport.h"
#include "engine/CEngineSound.h"
#include "files/CTavmerePackFileFactory.h"
#include "foundation/TweenRegistry.h"
#include "graphics/CLayer.h"
#include "graphics/CSurface.h"
#include "graphics/CSurfaceManager.h"
#include "graphics/CTavmereLayer.h"
#include "graphics/support/SizedImageLoaders.h"
#include "sound/CSoundLoaders.h"
#include "sound/CSoundManager.h"
#include "sound/CSoundPlayerFactory.h"
#include "sound/CWaveLoader.h"
#include "sound/SoundTestUtil.h"
#include "tags/TagVar.h"

namespace tavmere
{
namespace test
{
namespace
{

// Adds a surface manager backed by sized test images, an optional layer tree and a hand-driven
// mixer to the var fixture.
class VarEngineTest : public VarTest
{
protected:
    // The tree is released and the tween registry cleared before the base fixture tears down, so
    // no layers or tweens from this test remain for the next.
    void TearDown() override
    {
        m_root.reset();
        TweenRegistryClear();
        VarTest::TearDown();
    }

    // Runs the scenario with these additions to the sources the engine collects.
    void RunWith(const std::function<void(CVarSources &)> &add, const std::string &scenario)
    {
        // Must be set before the scenario runs: the engine calls it while collecting its sources
        // during the run.
        VarEngine().addSources = add;
        RunScenario(scenario);
    }

    // bg: a 640x480 image; chara: a group holding face, a 32x32 image. Properties are set on the prepared
    // (back) state and never committed.
    std::shared_ptr<CTavmereLayer> BuildTree()
    {
        // Kept in the fixture so that TearDown can release it; the tree itself is returned for the
        // test's source callback.
        m_root = std::make_shared<CTavmereLayer>(m_surfaces);
        // The test image loaders size each surface by its name, which is why layer info reads
        // 640x480 for bg and 32x32 for face.
        auto image = [this](const std::string &size) {
            auto layer = std::make_shared<CLayer>(nullptr);
            layer->SetSurface(m_surfaces->Get(size));
            return std::make_shared<CTavmereLayer>(m_surfaces, layer);
        };
        auto bg = image("640x480");
        // "add" reads back as layermode 1, while face keeps the default 0.
        bg->SetProperties({{"left", "10"}, {"top", "-20"}, {"alpha", "128"}, {"layermode", "add"}});
        m_root->SetChild("bg", bg);
        auto face = image("32x32");
        face->SetProperties({{"xscale", "150"}, {"yscale", "1"}, {"rotate", "45"}, {"visible", "0"}});
        // Setting a dotted path creates the group "chara" between root and face. That is why three
        // layers are listed and chara reads 0x0.
        m_root->SetChild("chara.face", face);
        return m_root;
    }

    // The engine's music and sound-effect managers play on a mixer of the test's own; "se.wav" to load.
    void BuildSounds()
    {
        // The file is named se.wav, so Load("se", ...) in the tests finds it.
        m_directory.Write("se.wav", testing::MakeWave(testing::WaveFormat(), testing::Ramp16(2000, 0)));
        // Sounds play on the test's own mixer through this factory instead of a real device.
        VarEngine().GetServices().sound.SetPlayerFactory(std::make_shared<CSoundPlayerFactory>(nullptr, m_mixer.mixer));
    }

    std::shared_ptr<test::CSizedImageLoaders> m_loaders = std::make_shared<test::CSizedImageLoaders>();
    std::shared_ptr<CSurfaceManager> m_surfaces =
        std::make_shared<CSurfaceManager>(std::make_shared<CSurfaceFactory>(), m_loaders, 1 << 20);
    std::shared_ptr<CTavmereLayer> m_root;
    testing::CHandMixer m_mixer;
};

// Nothing is stored for the message-layer extent, records or layer queries, but the backlog size
// is stored as "0".
TEST_P(VarEngineTest, WithoutStageRecordsOrBacklogNothingIsStored)
{
    RunScenario("[var name=w system=get_message_layer_width]\n[var name=h system=get_message_layer_height]\n"
                "[var name=m system=get_message_tags]\n[var name=m2 system=get_message_tags id=name allfont=1]\n"
                "[var name=b system=get_backlog_size]\n[var name=p system=get_backlog_tags page=0]\n"
                "[var name=l system=get_layer_info]\n[var name=l2 system=get_layer_info id=bg]\n");
    for (const char *name : {"w", "h", "m.size", "m.0", "m2.size", "p.size", "l.size", "l2.left"})
        EXPECT_FALSE(Exists(name)) << name;
    EXPECT_EQ(Var("b"), "0");
    EXPECT_TRUE(Errors().empty()) << DebuggerText(Engine());
}

TEST_P(VarEngineTest, SoundInfoBeforeAnyMusic)
{
    // Seeded to show that a per-id query with no music writes only "playing" and leaves other
    // fields alone.
    Engine().GetVariables().SetString("one.gain", "kept");
    RunScenario("[var name=s system=get_sound_info]\n[var name=one system=get_sound_info id=voice]\n");
    EXPECT_EQ(Var("s.playing"), "0");
    // A gain of -1 means there is no sound to read it from, as it does for the dropped id below.
    EXPECT_EQ(Var("s.gain"), "-1");
    EXPECT_EQ(Var("s.pan"), "0");
    EXPECT_EQ(Var("s.size"), "0");
    EXPECT_FALSE(Exists("s.0.id"));
    EXPECT_EQ(Var("one.playing"), "0");
    EXPECT_EQ(Var("one.gain"), "kept");
    EXPECT_FALSE(Exists("one.pan"));
}

TEST_P(VarEngineTest, SoundInfoOfTheMusicAndEachSoundEffect)
{
    BuildSounds();
    CSoundManager &bgm = VarEngine().GetServices().sound.GetMusic();
    CSoundManager &se = VarEngine().GetServices().sound.GetEffects();
    const int music = bgm.Load("se", false);
    ASSERT_NE(music, 0);
    ASSERT_FALSE(bgm.Play(music, 0, true));
    // Gain 700 is read back; the effects, never set, read 1000.
    bgm.SetGain(music, 700);
    bgm.SetPan(music, -300, 0);
    const int click = se.Load("se", true);
    // Played once, click reads playing 1; door, played looping, reads 2, as does the looping
    // music.
    ASSERT_FALSE(se.Play(click, 0, false));
    const int door = se.Load("se", true);
    ASSERT_FALSE(se.Play(door, 0, true));
    se.SetPan(door, 250, 0);
    VarEngine().GetServices().sound.SetMusicId(music);
    // Sound-effect ids in the order of their texts; "gone" names a sound the manager has dropped.
    VarEngine().GetServices().sound.SetEffectId("door", door);
    // The id 99 was never loaded, so "gone" reads as silent: playing 0, gain -1, pan 0.
    VarEngine().GetServices().sound.SetEffectId("gone", 99);
    VarEngine().GetServices().sound.SetEffectId(G("声"), click);

    RunScenario("[var name=q system=get_sound_info]\n[var name=d system=get_sound_info id=door]\n");
    // The order door, gone, 声 follows the bytes: "d" comes before "g", and both come before any
    // byte above 0x7F, in either charset.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"q.playing", "2"},   {"q.gain", "700"},    {"q.pan", "-300"},   {"q.size", "3"},      {"q.0.id", "door"},
        {"q.0.playing", "2"}, {"q.0.gain", "1000"}, {"q.0.pan", "250"},  {"q.1.id", "gone"},   {"q.1.playing", "0"},
        {"q.1.gain", "-1"},   {"q.1.pan", "0"},     {"q.2.id", G("声")}, {"q.2.playing", "1"}, {"q.2.gain", "1000"},
        {"q.2.pan", "0"},     {"d.playing", "2"},   {"d.gain", "1000"},  {"d.pan", "250"},
    };
    for (const auto &entry : expected)
        EXPECT_EQ(Var(entry.first), entry.second) << entry.first;
    // A single-id query stores the sound's fields but no size.
    EXPECT_FALSE(Exists("d.size"));
}

TEST_P(VarEngineTest, LayerInfoOfOneLayerByItsPath)
{
    const std::shared_ptr<CTavmereLayer> root = BuildTree();
    // Seeded to show that neither an unknown path nor a path below an image layer ("bg.child")
    // writes anything.
    Engine().GetVariables().SetInt("gone.left", 7);
    RunWith([root](CVarSources &sources) { sources.rootLayer = root; },
            "[var name=bg system=get_layer_info id=bg]\n[var name=face system=get_layer_info id=chara.face]\n"
            "[var name=chara system=get_layer_info id=chara]\n[var name=gone system=get_layer_info id=missing]\n"
            "[var name=gone system=get_layer_info id=bg.child]\n");
    struct Case
    {
        std::string name;
        std::vector<int> fields; // left top width height alpha xscale yscale rotate layermode visible
    };
    const std::vector<Case> cases = {
        {"bg", {10, -20, 640, 480, 128, 100, 100, 0, 1, 1}},
        // 1 % is 655 in 16.16 fixed point, which reads back as 0 %.
        {"face", {0, 0, 32, 32, 255, 150, 0, 45, 0, 0}},
        {"chara", {0, 0, 0, 0, 255, 100, 100, 0, 0, 1}},
    };
    const char *fields[] = {"left",   "top",    "width",  "height",    "alpha",
                            "xscale", "yscale", "rotate", "layermode", "visible"};
    for (const Case &c : cases)
    {
        // Ten fields per case, in the order of the fields array.
        for (size_t i = 0; i < 10; ++i)
            EXPECT_EQ(Var(c.name + "." + fields[i]), std::to_string(c.fields[i])) << c.name << " " << fields[i];
    }
    EXPECT_EQ(Var("gone.left"), "7");
    EXPECT_FALSE(Exists("gone.top"));
}

TEST_P(VarEngineTest, LayerInfoOfAllLayersByIndexOrByPath)
{
    const std::shared_ptr<CTavmereLayer> root = BuildTree();
    RunWith([root](CVarSources &sources) { sources.rootLayer = root; },
            "[var name=q system=get_layer_info]\n[var name=m system=get_layer_info style=map]\n"
            "[var name=other system=get_layer_info style=Map]\n");
    // The listing order is not fixed, so widths are gathered by id before comparing.
    ASSERT_EQ(Var("q.size"), "3");
    std::map<std::string, std::string> widths;
    for (int i = 0; i < 3; ++i)
    {
        const std::string base = "q." + std::to_string(i) + ".";
        widths[Var(base + "id")] = Var(base + "width");
        EXPECT_TRUE(Exists(base + "visible"));
    }
    EXPECT_EQ(widths, (std::map<std::string, std::string>{{"bg", "640"}, {"chara", "0"}, {"chara.face", "32"}}));

    // style=map keys each entry by its layer path, so a dotted path nests further
    // ("m.chara.face.id"), and no index entries exist.
    EXPECT_EQ(Var("m.size"), "3");
    EXPECT_EQ(Var("m.bg.id"), "bg");
    EXPECT_EQ(Var("m.bg.left"), "10");
    EXPECT_EQ(Var("m.chara.face.id"), "chara.face");
    EXPECT_EQ(Var("m.chara.face.xscale"), "150");
    // The style name is case-sensitive: "Map" is not map.
    EXPECT_FALSE(Exists("m.0.id"));
    // Any other style lists by index.
    EXPECT_TRUE(Exists("other.0.id"));
}

TEST_P(VarEngineTest, MessageTagsListPropertySetsThenBlocks)
{
    const std::string hello = G("print,data,こんにちは");
    VarEngine().addSources = [hello](CVarSources &sources) {
        // An empty layer name yields the default layer's fonts and blocks, "name" yields an empty
        // list, and any other name returns false.
        sources.messageRecords = [hello](const std::string &layer, std::vector<std::string> &fonts,
                                         std::vector<std::string> &blocks) {
            if (layer.empty())
            {
                fonts = {"font,size,24", "font,size,32"};
                blocks = {hello, "@"};
                return true;
            }
            return layer == "name"; // a list that exists but is empty
        };
    };
    struct Case
    {
        std::string parameters;
        std::vector<std::string> items; // {"-"}: nothing stored
    };
    // Font sets are placed before the blocks only when allfont is 1. An empty id acts as the
    // default layer, and id=other stores nothing.
    const std::vector<Case> cases = {
        {"", {hello, "@"}},           {"id=\"\" allfont=1", {"font,size,24", "font,size,32", hello, "@"}},
        {"allfont=0", {hello, "@"}},  {"id=name", {}},
        {"id=name allfont=\"\"", {}}, {"id=other", {"-"}},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const Case &c = cases[i];
        // Clears what earlier cases stored, so the id=other case can show that q.size is absent.
        Engine().GetVariables().Erase("");
        // Each case gets its own file, and the engine jumps to it and runs it, so each case starts
        // a new scenario.
        const std::string file = "tags" + std::to_string(i) + ".iet";
        Write(file, "[var name=q system=get_message_tags " + c.parameters + "]\n");
        ASSERT_FALSE(Engine().Jump(file, ""));
        Run();
        if (c.items == std::vector<std::string>{"-"})
            EXPECT_FALSE(Exists("q.size")) << c.parameters;
        else
            EXPECT_EQ(List("q"), c.items) << c.parameters;
    }
}

TEST_P(VarEngineTest, BacklogPagesCountFromTheOldest)
{
    RunWith(
        [](CVarSources &sources) {
            // Two pages, numbered 0 and 1 from the oldest. -1 and 2 fall outside and store
            // nothing.
            sources.backlogPages = 2;
            sources.backlogPage = [](int page, std::vector<std::string> &fonts, std::vector<std::string> &blocks) {
                // The callback always fills fonts, but the font set is listed only for the page
                // queried with allfont=1.
                fonts = {"font,page," + std::to_string(page)};
                blocks = {"print,data,page" + std::to_string(page)};
            };
        },
        "[var name=n system=get_backlog_size]\n[var name=p0 system=get_backlog_tags page=0]\n"
        "[var name=p1 system=get_backlog_tags page=1 allfont=1]\n[var name=before system=get_backlog_tags page=-1]\n"
        "[var name=after system=get_backlog_tags page=2]\n[var name=word system=get_backlog_tags page=x]\n");
    EXPECT_EQ(Var("n"), "2");
    EXPECT_EQ(List("p0"), (std::vector<std::string>{"print,data,page0"}));
    EXPECT_EQ(List("p1"), (std::vector<std::string>{"font,page,1", "print,data,page1"}));
    EXPECT_FALSE(Exists("before.size"));
    EXPECT_FALSE(Exists("after.size"));
    // A page that is not a number reads as 0.
    EXPECT_EQ(List("word"), (std::vector<std::string>{"print,data,page0"}));
}

TEST_P(VarEngineTest, MessageLayerExtent)
{
    RunWith(
        [](CVarSources &sources) {
            // Returning true makes the width and height it fills get stored. Without this source,
            // the earlier test stores neither.
            sources.messageTextExtent = [](int &width, int &height) {
                width = 312;
                height = 48;
                return true;
            };
        },
        "[var name=w system=get_message_layer_width]\n[var name=h system=get_message_layer_height]\n");
    EXPECT_EQ(Var("w"), "312");
    EXPECT_EQ(Var("h"), "48");
}

INSTANTIATE_TEST_SUITE_P(Games, VarEngineTest, ::testing::Values(CHARSET::SJIS, CHARSET::UTF8), CharsetName);

} // namespace
} // namespace test
} // namespace tavmere
