// The "var" tag's engine-state queries, in Shift_JIS and UTF-8 games. Through the scenario, the engine as it
// stands (no stage, message layers, records or backlog; no music yet) answers as for "none". With sources made
// here, the queries read a layer tree, sound managers, message records and backlog pages.
#include "VarTestSupport.h"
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

#include "foundation/CTavmerePackFileFactory.h"

namespace tavmere
{
namespace test
{
namespace
{

class VarEngineTest : public VarTest
{
protected:
    void TearDown() override
    {
        m_root.reset();
        m_bgm.reset();
        m_se.reset();
        TweenRegistryClear();
        VarTest::TearDown();
    }

    // Runs a query over the sources with these parameters; results under "q".
    void Query(void (*query)(CVarCall &), const CVarSources &sources, const CScriptBlock::AttributeMap &parameters)
    {
        CScriptBlock block("var", 1);
        block.SetAttributes(parameters);
        const std::string name = "q";
        CVarCall call(Engine(), block, name, &sources);
        query(call);
    }

    // bg: a 640x480 image; chara: a group holding face, a 32x32 image. Properties are set on the prepared
    // (back) state and never committed.
    std::shared_ptr<CTavmereLayer> BuildTree()
    {
        m_root = std::make_shared<CTavmereLayer>(m_surfaces);
        auto image = [this](const std::string &size) {
            auto layer = std::make_shared<CLayer>(nullptr);
            layer->SetSurface(m_surfaces->Get(size));
            return std::make_shared<CTavmereLayer>(m_surfaces, layer);
        };
        auto bg = image("640x480");
        bg->SetProperties({{"left", "10"}, {"top", "-20"}, {"alpha", "128"}, {"layermode", "add"}});
        m_root->SetChild("bg", bg);
        auto face = image("32x32");
        face->SetProperties({{"xscale", "150"}, {"yscale", "1"}, {"rotate", "45"}, {"visible", "0"}});
        m_root->SetChild("chara.face", face);
        return m_root;
    }

    // Managers over a mixer of the test's own, one loaded sound each kind: "se.wav".
    void BuildSounds()
    {
        m_directory.Write("se.wav", testing::MakeWave(testing::WaveFormat(), testing::Ramp16(2000, 0)));
        auto loaders = std::make_shared<CSoundLoaders>(std::make_shared<CTavmerePackFileFactory>());
        loaders->AddLoader(std::make_shared<CWaveLoader>());
        auto factory = std::make_shared<CSoundPlayerFactory>(nullptr, m_mixer.mixer);
        m_bgm = std::make_unique<CSoundManager>(factory, loaders);
        m_se = std::make_unique<CSoundManager>(factory, loaders);
    }

    std::shared_ptr<test::CSizedImageLoaders> m_loaders = std::make_shared<test::CSizedImageLoaders>();
    std::shared_ptr<CSurfaceManager> m_surfaces =
        std::make_shared<CSurfaceManager>(std::make_shared<CSurfaceFactory>(), m_loaders, 1 << 20);
    std::shared_ptr<CTavmereLayer> m_root;
    testing::CHandMixer m_mixer;
    std::unique_ptr<CSoundManager> m_bgm;
    std::unique_ptr<CSoundManager> m_se;
};

TEST_P(VarEngineTest, WithoutStageRecordsOrBacklogNothingIsStored)
{
    RunScenario("[var name=w system=get_message_layer_width]\n[var name=h system=get_message_layer_height]\n"
                "[var name=m system=get_message_tags]\n[var name=m2 system=get_message_tags id=name allfont=1]\n"
                "[var name=b system=get_backlog_size]\n[var name=p system=get_backlog_tags page=0]\n"
                "[var name=l system=get_layer_info]\n[var name=l2 system=get_layer_info id=bg]\n");
    for (const char *name : {"w", "h", "m.size", "m.0", "m2.size", "p.size", "l.size", "l2.left"})
        EXPECT_FALSE(Exists(name)) << name;
    EXPECT_EQ(Var("b"), "0");
    EXPECT_TRUE(Errors().empty()) << Engine().GetDebuggerText();
}

TEST_P(VarEngineTest, SoundInfoBeforeAnyMusic)
{
    Engine().GetVariables().SetString("one.gain", "kept");
    RunScenario("[var name=s system=get_sound_info]\n[var name=one system=get_sound_info id=voice]\n");
    EXPECT_EQ(Var("s.playing"), "0");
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
    const int music = m_bgm->Load("se", false);
    ASSERT_NE(music, 0);
    ASSERT_FALSE(m_bgm->Play(music, 0, true));
    m_bgm->SetGain(music, 700);
    m_bgm->SetPan(music, -300, 0);
    const int click = m_se->Load("se", true);
    ASSERT_FALSE(m_se->Play(click, 0, false));
    const int door = m_se->Load("se", true);
    ASSERT_FALSE(m_se->Play(door, 0, true));
    m_se->SetPan(door, 250, 0);
    // Sound-effect ids in the order of their texts; "gone" names a sound the manager has dropped.
    const std::map<std::string, int> ids = {{"door", door}, {"gone", 99}, {G("声"), click}};
    CVarSources sources;
    sources.bgm = m_bgm.get();
    sources.bgmId = music;
    sources.se = m_se.get();
    sources.seIds = &ids;

    Query(&VarGetSoundInfo, sources, {});
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"q.playing", "2"},  {"q.gain", "700"},    {"q.pan", "-300"},    {"q.size", "3"},
        {"q.0.id", "door"},  {"q.0.playing", "2"}, {"q.0.gain", "1000"}, {"q.0.pan", "250"},
        {"q.1.id", "gone"},  {"q.1.playing", "0"}, {"q.1.gain", "-1"},   {"q.1.pan", "0"},
        {"q.2.id", G("声")}, {"q.2.playing", "1"}, {"q.2.gain", "1000"}, {"q.2.pan", "0"},
    };
    for (const auto &entry : expected)
        EXPECT_EQ(Var(entry.first), entry.second) << entry.first;

    Engine().GetVariables().Erase("");
    Query(&VarGetSoundInfo, sources, {{"id", "door"}});
    EXPECT_EQ(Var("q.playing"), "2");
    EXPECT_EQ(Var("q.gain"), "1000");
    EXPECT_EQ(Var("q.pan"), "250");
    EXPECT_FALSE(Exists("q.size"));
}

TEST_P(VarEngineTest, LayerInfoOfOneLayerByItsPath)
{
    CVarSources sources;
    sources.rootLayer = BuildTree();
    struct Case
    {
        std::string id;
        std::vector<int> fields; // left top width height alpha xscale yscale rotate layermode visible
    };
    const std::vector<Case> cases = {
        {"bg", {10, -20, 640, 480, 128, 100, 100, 0, 1, 1}},
        // 1 % is 655 in 16.16 fixed point, which reads back as 0 %.
        {"chara.face", {0, 0, 32, 32, 255, 150, 0, 45, 0, 0}},
        {"chara", {0, 0, 0, 0, 255, 100, 100, 0, 0, 1}},
    };
    const char *names[] = {"left",   "top",    "width",  "height",    "alpha",
                           "xscale", "yscale", "rotate", "layermode", "visible"};
    for (const Case &c : cases)
    {
        Query(&VarGetLayerInfo, sources, {{"id", c.id}});
        for (size_t i = 0; i < 10; ++i)
            EXPECT_EQ(Var(std::string("q.") + names[i]), std::to_string(c.fields[i])) << c.id << " " << names[i];
    }
    Engine().GetVariables().Erase("");
    Query(&VarGetLayerInfo, sources, {{"id", "missing"}});
    Query(&VarGetLayerInfo, sources, {{"id", "bg.child"}});
    EXPECT_FALSE(Exists("q.left"));
}

TEST_P(VarEngineTest, LayerInfoOfAllLayersByIndexOrByPath)
{
    CVarSources sources;
    sources.rootLayer = BuildTree();
    Query(&VarGetLayerInfo, sources, {});
    ASSERT_EQ(Var("q.size"), "3");
    std::map<std::string, std::string> widths;
    for (int i = 0; i < 3; ++i)
    {
        const std::string base = "q." + std::to_string(i) + ".";
        widths[Var(base + "id")] = Var(base + "width");
        EXPECT_TRUE(Exists(base + "visible"));
    }
    EXPECT_EQ(widths, (std::map<std::string, std::string>{{"bg", "640"}, {"chara", "0"}, {"chara.face", "32"}}));

    Engine().GetVariables().Erase("");
    Query(&VarGetLayerInfo, sources, {{"style", "map"}});
    EXPECT_EQ(Var("q.size"), "3");
    EXPECT_EQ(Var("q.bg.id"), "bg");
    EXPECT_EQ(Var("q.bg.left"), "10");
    EXPECT_EQ(Var("q.chara.face.id"), "chara.face");
    EXPECT_EQ(Var("q.chara.face.xscale"), "150");
    EXPECT_FALSE(Exists("q.0.id"));

    // Any other style lists by index.
    Engine().GetVariables().Erase("");
    Query(&VarGetLayerInfo, sources, {{"style", "Map"}});
    EXPECT_TRUE(Exists("q.0.id"));
}

TEST_P(VarEngineTest, MessageTagsListPropertySetsThenBlocks)
{
    CVarSources sources;
    sources.messageRecords = [this](const std::string &layer, std::vector<std::string> &fonts,
                                    std::vector<std::string> &blocks) {
        if (layer.empty())
        {
            fonts = {"font,size,24", "font,size,32"};
            blocks = {G("print,data,こんにちは"), "@"};
            return true;
        }
        return layer == "name"; // a list that exists but is empty
    };
    struct Case
    {
        CScriptBlock::AttributeMap parameters;
        std::vector<std::string> items; // {"-"}: nothing stored
    };
    const std::vector<Case> cases = {
        {{}, {G("print,data,こんにちは"), "@"}},
        {{{"id", ""}, {"allfont", "1"}}, {"font,size,24", "font,size,32", G("print,data,こんにちは"), "@"}},
        {{{"allfont", "0"}}, {G("print,data,こんにちは"), "@"}},
        {{{"id", "name"}}, {}},
        {{{"id", "name"}, {"allfont", ""}}, {}},
        {{{"id", "other"}}, {"-"}},
    };
    for (const Case &c : cases)
    {
        Engine().GetVariables().Erase("");
        Query(&VarGetMessageTags, sources, c.parameters);
        if (c.items == std::vector<std::string>{"-"})
            EXPECT_FALSE(Exists("q.size"));
        else
            EXPECT_EQ(List("q"), c.items);
    }
}

TEST_P(VarEngineTest, BacklogPagesCountFromTheOldest)
{
    CVarSources sources;
    sources.backlogPages = 2;
    sources.backlogPage = [](int page, std::vector<std::string> &fonts, std::vector<std::string> &blocks) {
        fonts = {"font,page," + std::to_string(page)};
        blocks = {"print,data,page" + std::to_string(page)};
    };
    Query(&VarGetBacklogSize, sources, {});
    EXPECT_EQ(Var("q"), "2");
    Query(&VarGetBacklogTags, sources, {{"page", "0"}});
    EXPECT_EQ(List("q"), (std::vector<std::string>{"print,data,page0"}));
    Query(&VarGetBacklogTags, sources, {{"page", "1"}, {"allfont", "1"}});
    EXPECT_EQ(List("q"), (std::vector<std::string>{"font,page,1", "print,data,page1"}));
    for (const char *page : {"-1", "2", "x"})
    {
        Engine().GetVariables().Erase("");
        Query(&VarGetBacklogTags, sources, {{"page", page}});
        // "x" reads as page 0.
        EXPECT_EQ(Exists("q.size"), std::string(page) == "x") << page;
    }
}

TEST_P(VarEngineTest, MessageLayerExtent)
{
    CVarSources sources;
    sources.messageTextExtent = [](int &width, int &height) {
        width = 312;
        height = 48;
        return true;
    };
    Query(&VarGetMessageLayerWidth, sources, {});
    EXPECT_EQ(Var("q"), "312");
    Query(&VarGetMessageLayerHeight, sources, {});
    EXPECT_EQ(Var("q"), "48");
}

INSTANTIATE_TEST_SUITE_P(Games, VarEngineTest, ::testing::Values(CHARSET::SJIS, CHARSET::UTF8), CharsetName);

} // namespace
} // namespace test
} // namespace tavmere
