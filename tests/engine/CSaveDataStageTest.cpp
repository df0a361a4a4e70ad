// A saved game restored on a real stage: its message layers attached again with the fonts their pages began
// with, each page shown or hidden as it was saved, the click glyph's layer hidden, and the backlog brought back.
#include "StageTestSupport.h"

#include "engine/CSaveData.h"
#include "engine/CTavmere.h"
#include "engine/IEngineStage.h"
#include "script/CTavmereVariables.h"
#include "text/CBackLog.h"
#include "text/CLinkableTextLayer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

// "print" writes into the current message layer and "lyc" places a small image at its id, both recording as
// their tags do; everything else is the engine's own.
class CStageSaveEngine : public CTavmere
{
public:
    // Registers two tags in the engine's tag table. Each handler does its work on replay too, but
    // records only on a live run, so a restore does not add the blocks again.
    explicit CStageSaveEngine(CGameWindow *window) : CTavmere(window)
    {
        m_tagTable["print"] = [this](CScriptBlock &block, bool replay) {
            // Writes into whichever message layer the stage has as current. The block is recorded
            // under the engine's current message layer name.
            m_stage->GetCurrentMessageLayer()->Print(block.GetAttribute("data").c_str());
            if (!replay)
                m_pageRecords.messages[m_messageLayer].push_back(block);
        };
        m_tagTable["lyc"] = [this](CScriptBlock &block, bool replay) {
            // An 8 by 8, 24-bit surface is enough for a layer whose visibility the tests check.
            auto surface = std::make_shared<CSurface>();
            surface->Init(8, 8, ISurface::BITS_24, 0);
            std::shared_ptr<ILayer> layer = m_stage->GetLayerFactory()->Create();
            layer->SetSurface(surface);
            m_stage->GetRootLayerSet()->SetChild(block.GetAttribute("id"),
                                                 std::make_shared<CTavmereLayer>(m_stage->GetSurfaceManager(), layer));
            if (!replay)
                m_layerRecords.GetLists()[block.GetAttribute("id")] = {block};
        };
    }

    using CTavmere::m_backLog;
    // References into the message text state, so the tests can set glyphs, tweens and the current
    // layer directly.
    decltype(CMessageTextState::m_glyphs) &m_glyphs = m_messageText.m_glyphs;
    decltype(CMessageTextState::m_hideTweens) &m_hideTweens = m_messageText.m_hideTweens;
    decltype(CMessageTextState::m_messageLayer) &m_messageLayer = m_messageText.m_messageLayer;
    decltype(CMessageTextState::m_showTweens) &m_showTweens = m_messageText.m_showTweens;
};

class StageSaveTest : public StageFixture
{
protected:
    // The shared variable board gets its ini size, software rendering, boot file and paths before
    // the window and engine exist. The boot then runs a script that only stops.
    void SetUp() override
    {
        StageFixture::SetUp();
        std::filesystem::create_directories(m_directory.Path() + "/save");
        CDynamicVariables &board = *CDynamicVariables::GetInstance();
        board.SetInt("ini.Width", 160);
        board.SetInt("ini.Height", 120);
        board.SetBool("ini.ForceSoftwareRender", true);
        board.SetString("ini.Boot", "main.iet");
        board.SetString("GameDataPath", m_directory.Path());
        board.SetString("SaveDataPath", m_directory.Path() + "/save");
        m_directory.Write("main.iet", "[stop]\n");
        MakeWindow(160, 120);
        m_engine = std::make_unique<CStageSaveEngine>(m_window.get());
        ASSERT_FALSE(m_engine->Boot());
    }

    void TearDown() override
    {
        // The engine was given the window as a raw pointer, so it is released before the fixture's
        // own teardown.
        m_engine.reset();
        StageFixture::TearDown();
    }

    CStage &Stage() { return *m_engine->GetServices().stage; }
    void Run(const std::string &tag, const CScriptBlock::AttributeMap &attributes)
    {
        CScriptBlock block(tag, 1);
        block.SetAttributes(attributes);
        m_engine->DispatchTag(block, false);
    }

    std::unique_ptr<CStageSaveEngine> m_engine;
};

TEST_F(StageSaveTest, MessageLayersFontsPagesAndGlyphsComeBack)
{
    // Attaches "msg" and makes it the engine's current layer, so printed text is recorded under
    // that name.
    m_engine->GetServices().stageCalls->SelectMessageLayer("msg", 1);
    m_engine->m_messageLayer = "msg";
    CFontProperty large;
    large.m_size = 30;
    m_engine->GetServices().pageRecords.fontStacks["msg"] = {CFontProperty(), large};
    // A long show fade (10000) and a short hide fade (100). After a load the shown page is still
    // mid-fade, while the hidden one must already be at alpha 0.
    CTextLayer::CTweenInfo fade;
    fade.m_param = CTextLayer::CTweenInfo::ALPHA;
    fade.m_diff = -255;
    fade.m_time = 10000;
    m_engine->m_showTweens["msg"] = {fade};
    fade.m_out = true;
    fade.m_time = 100;
    m_engine->m_hideTweens["msg"] = {fade};
    Run("print", {{"data", "AB"}});
    Run("lyc", {{"id", "glyph"}});
    // Naming the "glyph" layer as the line glyph is what makes the load hide it.
    m_engine->m_glyphs["msg"].m_linePath = "glyph";
    CSaveData &save = *m_engine->GetServices().saveData;
    ASSERT_FALSE(save.SaveGame("shown.dat", false));
    // Appending "sceout" to the same records turns the second save into one whose page ends
    // hidden.
    save.PageRecords().messages["msg"].push_back(CScriptBlock("sceout"));
    ASSERT_FALSE(save.SaveGame("hidden.dat", false));

    // Both saves load into the same engine, one after the other, and each must rebuild the same
    // state.
    for (const bool hidden : {false, true})
    {
        ASSERT_FALSE(save.Load(hidden ? "hidden.dat" : "shown.dat")) << hidden;
        CStage::MessageLayerMap &layers = Stage().GetMessageLayers();
        ASSERT_EQ(layers.count("msg"), 1u) << hidden;
        EXPECT_TRUE(layers["msg"].attached) << hidden;
        EXPECT_FALSE(layers[""].attached) << hidden;
        const std::shared_ptr<CLinkableTextLayer> &text = Stage().GetCurrentMessageLayer();
        ASSERT_EQ(text, layers["msg"].layer) << hidden;
        EXPECT_EQ(m_engine->m_messageLayer, "msg");
        EXPECT_EQ(text->GetProperty().m_size, 30) << hidden;
        ASSERT_FALSE(text->GetLines().empty()) << hidden;
        // The alpha of the first character of the first block of the first line.
        const int alpha = text->GetLines()[0]->GetBlocks()[0]->GetBaseChars()[0]->GetAlpha();
        if (hidden)
        {
            EXPECT_TRUE(text->IsTweenDone());
            EXPECT_EQ(alpha, 0) << "the page ends hidden at once";
        }
        else
        {
            EXPECT_FALSE(text->IsTweenDone()) << "the page appears through its show list";
        }
        const std::shared_ptr<ILayer> glyph = Stage().GetRootLayerSet()->GetChild("glyph");
        ASSERT_TRUE(glyph) << hidden;
        EXPECT_FALSE(glyph->GetVisible()) << hidden;
    }
}

TEST_F(StageSaveTest, TheBacklogComesBackWithTheGameAndAGameSavedWithoutItHasAnEmptyOne)
{
    // A fresh backlog on the current message layer; its first argument is null.
    m_engine->m_backLog = std::make_shared<CBackLog>(nullptr, Stage().GetCurrentMessageLayer());
    Run("print", {{"data", "AB"}});
    const std::shared_ptr<CLinkableTextLayer> text = Stage().GetCurrentMessageLayer();
    for (const char *page : {"one", "two"})
        m_engine->m_backLog->AddPage(*text, {CFontProperty()}, {CScriptBlock("print", "data", page)}, true, "");
    CSaveData &save = *m_engine->GetServices().saveData;
    // True writes the backlog into the save and false leaves it out.
    ASSERT_FALSE(save.SaveGame("with.dat", true));
    ASSERT_FALSE(save.SaveGame("without.dat", false));

    const std::shared_ptr<CBackLog> before = m_engine->m_backLog;
    ASSERT_FALSE(save.Load("with.dat"));
    ASSERT_TRUE(m_engine->m_backLog);
    EXPECT_NE(m_engine->m_backLog, before) << "a new backlog takes the old one's place";
    ASSERT_EQ(m_engine->m_backLog->GetTagLists().size(), 2u);
    // Index 1, block 0 is the second page's print, so its data is "two".
    EXPECT_EQ(m_engine->m_backLog->GetTagLists()[1][0].GetAttribute("data"), "two");

    ASSERT_FALSE(save.Load("without.dat"));
    ASSERT_TRUE(m_engine->m_backLog);
    // The save without a backlog still leaves a backlog in place, with no pages.
    EXPECT_TRUE(m_engine->m_backLog->GetTagLists().empty());
}

} // namespace
} // namespace test
} // namespace tavmere
