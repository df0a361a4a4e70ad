// An engine whose calls into the subsystems that are not attached yet (save data, stage, sound, video, HTTP,
// debug server) are recorded or answered by the test, and a fixture that drives it frame by frame with the
// input of a headless window.
#pragma once

#include "EngineTestSupport.h"
#include "PassingStage.h"
#include "graphics/support/TestWindow.h"
#include "platform/Input.h"
#include "win32/CInput.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{

class CProbeEngine : public CTavmere
{
public:
    explicit CProbeEngine(CGameWindow *window = nullptr) : CTavmere(window)
    {
        SetStageCalls(std::make_unique<CProbeStage>(*this, TakeStageCalls()));
        SetStatusSteps(std::make_unique<CProbeSteps>(*this));
        GetDebugChannels().SetServer(std::make_unique<CProbeServer>(*this));
    }

    // What the engine asked of the subsystems, in order: "system" / "system forced", "autosave" /
    // "autosave with backlog", "load system", "open server N", "close server", "flip", "stop video",
    // "message layer shown" / "message layer hidden", "drag suspended" / "drag resumed", "backlog back",
    // "backlog closed".
    std::vector<std::string> calls;
    // Appearance tweens of the printed text still running (finished by FinishAppearance).
    bool appearanceRunning = false;
    bool removalRunning = false;
    // Sound id -> state (0 stopped, 1 playing once, 2 looping); unknown ids are stopped.
    std::map<int, int> soundStates;
    std::set<std::string> playingMovies;
    bool softwareRenderer = false;
    bool rendererMissing = false;
    bool videoPlaying = false;
    bool httpOver = true;
    // Runs inside the debug server's step (as a request's handler would).
    std::function<void()> onDebugServerStep;
    // Runs inside each flip of the stage, after it is recorded.
    std::function<void()> onFlip;
    // Variables the save data would bring back at boot.
    std::map<std::string, std::string> systemData;
    int transitionAlpha = -1;
    // The backlog has pages to show; a step forward past the last page reports that nothing lies there.
    bool backlogPages = false;

    int Count(const std::string &call) const
    {
        int count = 0;
        for (const std::string &c : calls)
            count += c == call ? 1 : 0;
        return count;
    }

    using CTavmere::m_deferredActions;
    decltype(CMessageTextState::m_glyphs) &m_glyphs = m_messageText.m_glyphs;
    std::string &m_onClickWaitIn = m_luaHooks.m_onClickWaitIn;
    std::string &m_onEnterFrame = m_luaHooks.m_onEnterFrame;
    using CTavmere::m_playerWaits;
    std::deque<CScriptBlock> &m_queuedEventBlocks = m_layerEvents.GetHeldBack();
    decltype(CMessageTextState::m_shownGlyph) &m_shownGlyph = m_messageText.m_shownGlyph;

protected:
    void SaveSystemData(bool force) override { calls.push_back(force ? "system forced" : "system"); }
    void SaveAutosave(bool withBacklog) override
    {
        calls.push_back(withBacklog ? "autosave with backlog" : "autosave");
    }
    void LoadSystemData() override
    {
        calls.push_back("load system");
        for (const auto &entry : systemData)
            GetVariables().SetString(entry.first, entry.second);
    }

private:
    // The debug server, recorded; its step runs onDebugServerStep.
    class CProbeServer : public IDebugServer
    {
    public:
        explicit CProbeServer(CProbeEngine &probe) : m_probe(probe) {}

        void Open(int port) override { m_probe.calls.push_back("open server " + std::to_string(port)); }
        void Close() override { m_probe.calls.push_back("close server"); }
        void Step() override
        {
            if (m_probe.onDebugServerStep)
                m_probe.onDebugServerStep();
        }

    private:
        CProbeEngine &m_probe;
    };

    // What the engine asks of the stage, the sound managers and the video, answered and recorded on the probe.
    class CProbeStage : public CPassingStage
    {
    public:
        CProbeStage(CProbeEngine &probe, std::unique_ptr<IEngineStage> next)
            : CPassingStage(std::move(next)), m_probe(probe)
        {}

        bool IsAppearanceDone() override { return !m_probe.appearanceRunning; }
        bool IsRemovalDone() override { return !m_probe.removalRunning; }
        void FinishAppearance() override { m_probe.appearanceRunning = false; }
        int GetSoundState(int soundId) override
        {
            auto found = m_probe.soundStates.find(soundId);
            return found != m_probe.soundStates.end() ? found->second : 0;
        }
        bool IsLayerMoviePlaying(const std::string &path) override { return m_probe.playingMovies.count(path) != 0; }
        bool UsesSoftwareRenderer() override { return m_probe.softwareRenderer; }
        bool IsRendererMissing() override { return m_probe.rendererMissing; }
        bool IsVideoPlaying() override { return m_probe.videoPlaying; }
        void StopVideo() override
        {
            m_probe.videoPlaying = false;
            m_probe.calls.push_back("stop video");
        }
        void FlipStage() override
        {
            m_probe.calls.push_back("flip");
            if (m_probe.onFlip)
                m_probe.onFlip();
        }
        void SetTransitionAlpha(int alpha) override { m_probe.transitionAlpha = alpha; }
        void PlayMessageLayerTweens(bool show) override
        {
            m_probe.calls.push_back(show ? "message layer shown" : "message layer hidden");
        }
        void SuspendLayerDrag(bool suspend) override
        {
            m_probe.calls.push_back(suspend ? "drag suspended" : "drag resumed");
        }

    private:
        CProbeEngine &m_probe;
    };

    // The backlog's pages and the web request's step, answered and recorded on the probe.
    class CProbeSteps : public IStatusSteps
    {
    public:
        explicit CProbeSteps(CProbeEngine &probe) : m_probe(probe) {}

        bool UpdateHttp() override { return m_probe.httpOver; }
        bool ShowBacklogLastPage() override { return !m_probe.backlogPages; }
        bool StepBacklog(bool back, bool forward) override
        {
            if (back)
                m_probe.calls.push_back("backlog back");
            return forward;
        }
        void CloseBacklogLayer() override { m_probe.calls.push_back("backlog closed"); }

    private:
        CProbeEngine &m_probe;
    };
};

// A probe engine over a scratch game directory, with a headless window in the foreground and the input
// singleton: Frame() polls the keys set with Press/Release and runs one engine frame.
class FrameTest : public ::testing::Test
{
protected:
    using STATUS = CCaret::STATUS;

    void SetUp() override
    {
        platform::ResetKeyStates();
        ASSERT_NE(m_window.Handle(), nullptr);
        m_input = m_window.Input();
        m_engine = std::make_unique<CProbeEngine>();
        m_engine->GetServices().scenarioStore.GetMacroFiles() = {"macro.iet"};
        m_engine->GetServices().log.SetDebugMode(2);
        m_engine->GetServices().log.SetDebugLevel(TRACE);
    }

    void TearDown() override
    {
        m_engine.reset();
        platform::ResetKeyStates();
    }

    CProbeEngine &Engine() { return *m_engine; }
    void Write(const std::string &name, const std::string &text) { m_directory.Write(name, text); }
    // Writes main.iet and puts the caret at its first block (nothing runs until a frame).
    void Start(const std::string &main)
    {
        Write("main.iet", main);
        ASSERT_FALSE(m_engine->Jump("main.iet", ""));
    }
    // Runs main.iet to its first wait, then stands on its second block as a tag that is running: a tag that starts
    // a wait there leaves the blocks after it to mark that the scenario resumed.
    void StartAtSecondBlock(const std::string &main)
    {
        Start(main);
        Frame();
        m_engine->GetCaret().m_index = 1;
        m_engine->GetCaret().SetStatus(STATUS::RUN);
    }

    void Press(int key) { platform::SetKeyDown(key, true); }
    void Release(int key) { platform::SetKeyDown(key, false); }
    // One frame at the given time (the next 16 ms step when omitted): the input poll, then the engine.
    void Frame(uint32_t now = 0)
    {
        m_now = now != 0 ? now : m_now + 16;
        m_input->Update(m_now);
        m_engine->Update(m_now);
    }
    // A key pressed for one frame and released in the next.
    void Tap(int key)
    {
        Press(key);
        Frame();
        Release(key);
        Frame();
    }

    std::string Var(const std::string &name) { return m_engine->GetVariables().GetString(name); }
    bool Traced(const std::string &part) const { return DebuggerText(*m_engine).find(part) != std::string::npos; }
    // Trace lines of "tag data=..." blocks, the scenario's own markers, in the order they ran.
    std::vector<std::string> Markers() const { return TraceMarkers(DebuggerText(*m_engine)); }

    testing::TempDirectory m_directory;
    CTestWindow m_window{320, 240};
    CInput *m_input = nullptr;
    std::unique_ptr<CProbeEngine> m_engine;
    uint32_t m_now = 1000;
};

} // namespace test
} // namespace tavmere
