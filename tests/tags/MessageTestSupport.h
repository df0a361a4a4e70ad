// Scenario tests of the message text and wait tags: an engine booted on a software stage in a headless window,
// driven frame by frame with the fake clock and synthetic keys. The current message layer "" is replaced by a
// layer of the fixed-metrics font (full-width characters 24 pixels wide, ASCII 12, lines 32 high with the ruby
// row), so that pages fill at known places. The cursor and the left button move at points of the screen, and a
// game is saved and loaded back through the "save" and "load" tags.
#pragma once

#include "engine/CSaveData.h"
#include "engine/CStage.h"
#include "engine/CTavmere.h"
#include "engine/EngineTestSupport.h"
#include "engine/PassingStage.h"
#include "engine/StageTestSupport.h"
#include "graphics/CLayerSet.h"
#include "platform/Input.h"
#include "platform/Window.h"
#include "script/CTavmereVariables.h"
#include "support/PlatformTestSupport.h"
#include "text/CFontRenderer.h"
#include "text/TextLayerTestSupport.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{

constexpr int KEY_RETURN = 13, KEY_SHIFT = 16, KEY_CTRL = 17, KEY_A = 65;

// The engine with the members the tags set laid open, and sound effects whose state the test decides.
class CMessageEngine : public CTavmere
{
public:
    explicit CMessageEngine(CGameWindow *window) : CTavmere(window)
    {
        SetStageCalls(std::make_unique<CSoundStateStage>(*this, TakeStageCalls()));
    }

    // Sound id -> state (0 stopped, 1 playing once, 2 looping); unknown ids are stopped.
    std::map<int, int> soundStates;
    int autosaves = 0;

    decltype(CMessageTextState::m_defaultFont) &m_defaultFont = m_messageText.m_defaultFont;
    decltype(CMessageTextState::m_fontStacks) &m_fontStacks = m_messageText.m_fontStacks;
    decltype(CMessageTextState::m_glyphs) &m_glyphs = m_messageText.m_glyphs;
    decltype(CMessageTextState::m_hideTweens) &m_hideTweens = m_messageText.m_hideTweens;
    decltype(CMessageTextState::m_inRuby) &m_inRuby = m_messageText.m_inRuby;
    decltype(CMessageTextState::m_inTweens) &m_inTweens = m_messageText.m_inTweens;
    decltype(CMessageTextState::m_messageLayer) &m_messageLayer = m_messageText.m_messageLayer;
    decltype(CMessageTextState::m_messageLayerStack) &m_messageLayerStack = m_messageText.m_messageLayerStack;
    decltype(CMessageTextState::m_outTweens) &m_outTweens = m_messageText.m_outTweens;
    using CTavmere::m_playerWaits;
    decltype(CMessageTextState::m_rubyBase) &m_rubyBase = m_messageText.m_rubyBase;
    decltype(CMessageTextState::m_rubyText) &m_rubyText = m_messageText.m_rubyText;
    decltype(CMessageTextState::m_shownGlyph) &m_shownGlyph = m_messageText.m_shownGlyph;
    decltype(CMessageTextState::m_showTweens) &m_showTweens = m_messageText.m_showTweens;

protected:
    void SaveAutosave(bool /*withBacklog*/) override { ++autosaves; }

private:
    // The real stage, with the states of the sounds taken from soundStates.
    class CSoundStateStage : public CPassingStage
    {
    public:
        CSoundStateStage(CMessageEngine &engine, std::unique_ptr<IEngineStage> next)
            : CPassingStage(std::move(next)), m_engine(engine)
        {}

        int GetSoundState(int soundId) override
        {
            auto found = m_engine.soundStates.find(soundId);
            return found != m_engine.soundStates.end() ? found->second : 0;
        }

    private:
        CMessageEngine &m_engine;
    };
};

class MessageTagTest : public StageFixture
{
protected:
    using STATUS = CCaret::STATUS;

    void SetUp() override
    {
        StageFixture::SetUp();
        CFontRenderer::ResetGlyphCache();
    }

    void TearDown() override
    {
        // The glyph atlas goes first: its surfaces may belong to the GPU renderer the engine's stage holds.
        CFontRenderer::ResetGlyphCache();
        m_engine.reset();
        StageFixture::TearDown();
    }

    // The settings a boot reads from system.ini (a game of the size started at main.iet, on the software or the
    // GPU renderer, in the charset, logging at the level) and the game's window, an OpenGL one for the GPU.
    void OpenScreen(int width, int height, bool gpu, const std::string &charset, int debugLevel)
    {
        CDynamicVariables &board = *CDynamicVariables::GetInstance();
        board.SetInt("ini.Width", width);
        board.SetInt("ini.Height", height);
        board.SetBool("ini.ForceSoftwareRender", !gpu);
        board.SetBool("ini.ForceGpuRender", gpu);
        board.SetString("ini.Boot", "main.iet");
        board.SetString("ini.Charset", charset);
        board.SetInt("ini.DebugMode", 2);
        board.SetInt("ini.DebugLevel", debugLevel);
        platform::SetOpenGLWindows(gpu);
        MakeWindow(width, height);
        platform::SetOpenGLWindows(false);
    }

    // Writes main.iet, boots it on a 320 x 240 screen and gives the message layer "" a box of the size (in the
    // fixed-metrics font: 10 full-width characters and 3 lines by default). Nothing runs until a frame.
    void Boot(const std::string &main, int boxWidth = 240, int boxHeight = 96, bool sjis = false)
    {
        OpenScreen(320, 240, m_gpu, sjis ? "" : "UTF-8", TRACE);
        m_engine = std::make_unique<CMessageEngine>(m_window.get());
        m_directory.Write("main.iet", main);
        ASSERT_FALSE(m_engine->Boot());
        std::shared_ptr<CLinkableTextLayer> text = testing::MakeFixedLayer();
        text->SetCharset(m_engine->GetCharset());
        text->GetProperty().m_width = boxWidth;
        text->GetProperty().m_height = boxHeight;
        Stage().GetMessageLayers()[""].layer = text;
        Stage().SelectMessageLayer("", 0);
    }

    // The engine and its window go, so that a table's next case boots afresh.
    void Shutdown()
    {
        CFontRenderer::ResetGlyphCache();
        m_engine.reset();
        m_window.reset();
        CInput::ReleaseInstance();
        TweenRegistryClear();
    }

    CStage &Stage() { return *m_engine->GetServices().stage; }
    CMessageEngine &Engine() { return *m_engine; }
    CLinkableTextLayer &Text() { return *Stage().GetCurrentMessageLayer(); }
    CSaveData::BlockList &Records() { return m_engine->GetServices().pageRecords.messages[""]; }
    std::string Var(const std::string &name) { return m_engine->GetVariables().GetString(name); }
    std::shared_ptr<CLayerSet> Layer(const std::string &path) { return Stage().GetRootLayerSet()->GetChild(path); }

    // One frame a step later: the tweens, the input poll, then the engine, as the main window runs them.
    void Frame(uint32_t step = 16)
    {
        m_clock.now += step;
        TweenRegistryUpdate(m_clock.now);
        m_input->Update(m_clock.now);
        m_engine->Update(m_clock.now);
    }

    // One frame as the main window runs it: the update, then the draw it decides on.
    void FrameAndDraw(uint32_t step = 16)
    {
        Frame(step);
        m_engine->Draw();
    }

    // Frames drawn over count frames.
    uint64_t DrawnOver(int count)
    {
        const uint64_t before = Stage().GetDrawnFrames();
        for (int i = 0; i < count; ++i)
            FrameAndDraw();
        return Stage().GetDrawnFrames() - before;
    }

    // Plays until the click wait and a second more, when every character has appeared.
    void SettleOnTheClickWait()
    {
        for (int i = 0; i < 200 && m_engine->GetStatus() != CCaret::STATUS::CLICK_WAIT; ++i)
            FrameAndDraw();
        ASSERT_EQ(m_engine->GetStatus(), CCaret::STATUS::CLICK_WAIT);
        for (int i = 0; i < 60; ++i)
            FrameAndDraw();
    }

    // A key pressed for one frame and released in the next.
    void Tap(int key)
    {
        platform::SetKeyDown(key, true);
        Frame();
        platform::SetKeyDown(key, false);
        Frame();
    }

    // The cursor to a point of the screen (the window's client area is the screen), where it stays.
    void MoveTo(int x, int y)
    {
        platform::POINT point{x, y};
        platform::ClientToScreen(m_window->GetHwnd(), point);
        platform::SetCursorScreenPos(point);
    }

    // The cursor at a point of the screen with the left button down or up, seen by the next frame.
    void Pointer(int x, int y, bool down)
    {
        MoveTo(x, y);
        platform::SetKeyDown(platform::VK_LBUTTON, down);
        Frame();
    }

    // Loads a game the scenario saved, as the "load" tag does, and runs the frame that restores it.
    void Load(const std::string &file)
    {
        Engine().DispatchTag(CScriptBlock("load", "file", file, 1), false);
        Frame();
    }

    // The game saved to a file and loaded back into the same engine; the restored game shows in the next frame.
    void SaveAndLoad()
    {
        Engine().DispatchTag(CScriptBlock("save", "file", "restored.dat", 1), false);
        Load("restored.dat");
    }

    // Frames until the status leaves the one it has (at most a thousand).
    void FramesWhile(STATUS status)
    {
        for (int i = 0; i < 1000 && m_engine->GetStatus() == status; ++i)
            Frame();
    }

    // The current page, one text per line: its units separated by "|", each unit its base characters and its
    // ruby in brackets; printed is the text printed on this page in order (a ruby's text after its base).
    std::vector<std::string> Units(const std::string &printed)
    {
        const std::vector<std::string> chars = testing::SplitUtf8(printed);
        auto named = [&](int index) { return size_t(index) < chars.size() ? chars[size_t(index)] : "?"; };
        std::vector<std::string> lines;
        for (const auto &line : Text().GetLines())
        {
            std::string text;
            for (const auto &block : line->GetBlocks())
            {
                if (!text.empty())
                    text += "|";
                for (const auto &c : block->GetBaseChars())
                    text += named(c->GetIndex());
                if (!block->GetRubyChars().empty())
                {
                    text += "(";
                    for (const auto &c : block->GetRubyChars())
                        text += named(c->GetIndex());
                    text += ")";
                }
            }
            lines.push_back(text);
        }
        return lines;
    }

    // The tag names and data of the records of the current page.
    std::vector<std::string> RecordedTags()
    {
        std::vector<std::string> tags;
        for (const CScriptBlock &block : Records())
            tags.push_back(block.HasAttribute("data") ? block.GetTagName() + ":" + block.GetAttribute("data")
                                                      : block.GetTagName());
        return tags;
    }

    // The log lines written so far, without their newlines.
    std::vector<std::string> Lines() const { return LogLines(DebuggerText(*m_engine)); }
    bool HasLine(const std::string &line) const
    {
        const std::vector<std::string> lines = Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    std::vector<std::string> LinesWith(const std::string &part) const
    {
        return LogLinesWith(DebuggerText(*m_engine), part);
    }

    std::vector<std::string> Markers() const { return TraceMarkers(DebuggerText(*m_engine)); }

    CFakeClock m_clock;
    CScopedClock m_scopedClock{m_clock};
    // Boot's renderer: the software one unless a test asks for the GPU one (under COffscreenVideo).
    bool m_gpu = false;
    std::unique_ptr<CMessageEngine> m_engine;
};

} // namespace test
} // namespace tavmere
