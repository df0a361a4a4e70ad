// The engine's frame: deferred actions, the stage, sound and debugging channels, the Lua frame hook, the key roles
// of the modes, and the status machine that runs scenario blocks until one of them waits and then tests, once per
// frame, what ends the wait.
#include "engine/CTavmere.h"
#include "platform/Clock.h"
#include "platform/QuitRequest.h"

#include "engine/CEngineSound.h"
#include "engine/CEngineSystem.h"
#include "engine/CLua.h"
#include "engine/CStage.h"
#include "engine/EngineMessages.h"
#include "engine/IEngineStage.h"
#include "foundation/TweenRegistry.h"
#include "graphics/CSurfaceManager.h"
#include "script/CTavmereVariables.h"
#include "win32/CInput.h"

#include <algorithm>

namespace tavmere
{

namespace
{

// The reload key while the debug mode is on (F5).
constexpr int RELOAD_KEY = 116;
// Sound state of an effect that plays once (not looping).
constexpr int SOUND_PLAYING_ONCE = 1;
// Decoded pictures kept while skipping, whatever the game's own cache: a skip shows the same few backgrounds again
// and again (six 1280 x 720 pictures fit).
constexpr int64_t SKIP_PICTURE_BYTES = 24 * 1024 * 1024;

// Time stamps wrap at 2^32: a deadline is over once now lies after it by less than half the range. The frame
// whose time equals the deadline is not over yet.
bool IsPast(uint32_t deadline, uint32_t now)
{
    return static_cast<int32_t>(now - deadline) > 0;
}

} // namespace

void CTavmere::Update(uint32_t now)
{
    // A sound that can end runs its finish handler in this frame.
    if (m_sound && m_sound->GetUpdateSlack() == 0)
    {
        m_frameActive = true;
    }
    if (m_stage && m_stage->GetSurfaceManager())
    {
        m_stage->GetSurfaceManager()->SetRecentLimit(IsSkipping() ? SKIP_PICTURE_BYTES : 0);
    }
    // Actions added while these run wait for the next frame.
    if (!m_deferredActions.empty())
    {
        m_frameActive = true;
        std::vector<std::function<void()>> actions;
        actions.swap(m_deferredActions);
        for (std::function<void()> &action : actions)
        {
            action();
        }
    }

    // One rule for everything in the scene: no mouse or key reaches it while the player cannot see it.
    if (CInput *input = CInput::GetInstance())
    {
        input->SetSceneOpen(m_nativeInput.IsSceneInputOpen());
    }
    m_stageCalls->UpdateStage();
    m_sound->Update();
    m_debugChannels.Serve();
    m_layerEvents.StartUpdate();
    m_stageCalls->SyncVolumes();
    m_frameActive |= m_luaCalls.CallHook("onEnterFrame", m_luaHooks.m_onEnterFrame, m_luaHooks);

    if (m_modes.m_autoMode &&
        m_modes.m_keyConfig->IsTriggered(m_modes.m_autoModeStopByClick ? AUTOMODE_STOP : AUTOMODE_STOP_NOCLICK))
    {
        m_modeSwitches.SetAutoMode(false, false);
        return;
    }
    if (m_modes.m_commandSkip && m_modes.m_keyConfig->IsTriggered(SKIP_STOP))
    {
        m_modeSwitches.SetCommandSkip(false, false);
        return;
    }
    const bool controlHeld = m_modes.m_keyConfig->IsDown(CONTROL_SKIP);
    if (m_modes.m_controlSkip && !controlHeld)
    {
        m_modeSwitches.SetControlSkip(false, false);
    }
    else if (!m_modes.m_controlSkip && controlHeld)
    {
        m_modeSwitches.SetControlSkip(true, false);
    }

    const STATUS started = m_caret.GetStatus();
    m_keysLookedAt = false;
    RunStatusLoop(now);
    CarryUnseenPresses(started);
}

uint32_t CTavmere::GetIdleMilliseconds(uint32_t now)
{
    switch (m_caret.GetStatus())
    {
    case STATUS::CLICK_WAIT:
    case STATUS::STOP:
    case STATUS::WAIT:
    case STATUS::HIDE:
    case STATUS::BACKLOG:
        break;
    default:
        return 0;
    }
    // The waits that are tested frame by frame, and the modes and channels that act without input.
    const CCaret &caret = m_caret;
    if (m_quietFrames < QUIET_FRAMES_BEFORE_SLEEP || caret.m_waitAppearance || caret.m_waitRemoval ||
        caret.m_waitSound || caret.m_waitMovie || caret.m_waitToken != 0 || IsSkipping() || m_modes.m_autoMode ||
        !m_deferredActions.empty() || m_luaCalls.HasQueuedTags() || !m_luaHooks.m_onEnterFrame.empty() ||
        m_playerWaits.HasAnyRequest() || m_debugChannels.IsServing() || !TweenRegistryIsEmpty() ||
        m_stageCalls->IsVideoPlaying() ||
        (caret.GetStatus() == STATUS::CLICK_WAIT && !m_stageCalls->IsAppearanceDone()))
    {
        return 0;
    }
    if ((m_input != nullptr && !m_input->IsQuiet()) || (m_stage && !m_stage->IsStill()))
    {
        return 0;
    }
    uint32_t idle = m_sound ? m_sound->GetUpdateSlack() : UINT32_MAX;
    if (caret.m_deadline != 0)
    {
        // The first frame after the deadline ends the wait.
        const int32_t left = static_cast<int32_t>(caret.m_deadline - now);
        if (left < 0)
        {
            return 0;
        }
        idle = std::min(idle, static_cast<uint32_t>(left) + 1);
    }
    return idle;
}

void CTavmere::RunStatusLoop(uint32_t now)
{
    // A frame runs until a block waits, which a broken game may never do: before each step (a step may be slow:
    // a file copied, a save loaded) the loop asks whether the player wants out, and then ends the frame so that
    // the message loop can close the game. The question costs a flag read; every few steps a clock read too, which
    // looks into the window system's queue now and then.
    constexpr uint32_t RUNAWAY_STEPS = 64;
    constexpr uint32_t QUEUE_LOOK_STEPS = 8;
    constexpr uint64_t RUNAWAY_MICROSECONDS = 1000000;
    const uint64_t started = platform::GetMicroseconds();
    const uint32_t luaStops = m_lua ? m_lua->GetQuitStops() : 0;
    uint32_t steps = 0;
    for (;;)
    {
        if (steps % QUEUE_LOOK_STEPS == 0 ? platform::IsQuitRequested() : platform::IsQuitFlagRaised())
        {
            // A frame that ran long says where it went round: the block the caret stands at. A quit that comes
            // between the few steps of a game that waits is the usual close, and Lua code stopped in this frame has
            // been told where it went round.
            if ((steps < RUNAWAY_STEPS && platform::GetMicroseconds() - started < RUNAWAY_MICROSECONDS) ||
                (m_lua && m_lua->GetQuitStops() != luaStops))
            {
                return;
            }
            const auto &files = m_scenarioStore.GetFiles();
            const auto file = files.find(m_caret.m_fileName);
            const size_t index = static_cast<size_t>(m_caret.m_index);
            const int line = file != files.end() && m_caret.m_index >= 0 && index < file->second.size()
                                 ? file->second.GetLine(index)
                                 : GetCaretBlockLine();
            LogUnfilteredAt(ERROR, CPlace{m_caret.m_fileName, line, std::string()},
                            "the game ran %u blocks in one frame without waiting; stopped there to quit", steps);
            return;
        }
        ++steps;
        STEP step = STEP::END_LOOP;
        switch (m_caret.GetStatus())
        {
        case STATUS::RUN:
            RunStep();
            if (m_caret.GetStatus() == STATUS::END)
            {
                return;
            }
            step = m_caret.GetStatus() == STATUS::RUN ? STEP::CONTINUE : STEP::END_LOOP;
            break;
        case STATUS::CLICK_WAIT:
        case STATUS::STOP:
            step = HandleKeysAndEvents();
            if (step == STEP::GO_ON && m_caret.GetStatus() == STATUS::CLICK_WAIT)
            {
                step = HandleDecide(now);
            }
            if (step == STEP::GO_ON)
            {
                step = TestWaits(now);
            }
            break;
        case STATUS::TRANSITION:
            if (m_modes.m_keyConfig->IsTriggered(DECIDE) || IsSkipping())
            {
                // The tween's completion normally ends the transition itself; it must not end twice (a second
                // flip would show the old screen again).
                TweenRegistryFinish(m_layerTweens.GetTransitionTween());
                if (m_caret.GetStatus() == STATUS::TRANSITION)
                {
                    OnTransitionEnd();
                }
                m_variables->SetInt("s.clickskip", 1);
            }
            break;
        case STATUS::WAIT:
            step = TestWaits(now);
            break;
        case STATUS::HIDE:
            if (m_modes.m_keyConfig->IsTriggered(UNHIDE))
            {
                ShowMessageWindow();
            }
            break;
        case STATUS::BACKLOG:
            if (m_modes.m_keyConfig->IsTriggered(BACKLOG_CLOSE) ||
                m_statusSteps->StepBacklog(m_modes.m_keyConfig->IsTriggered(BACKLOG_UP),
                                           m_modes.m_keyConfig->IsTriggered(BACKLOG_DOWN)))
            {
                CloseBacklog();
            }
            break;
        case STATUS::VIDEO:
            if (!m_stageCalls->IsVideoPlaying())
            {
                RunQueuedBlocks();
            }
            if ((m_system->GetVideoSkip() == 1 && (m_modes.m_keyConfig->IsTriggered(DECIDE) || IsSkipping())) ||
                (m_system->GetVideoSkip() == 2 && m_modes.m_keyConfig->IsTriggered(CANCEL)))
            {
                m_stageCalls->StopVideo();
                RunQueuedBlocks();
                m_variables->SetInt("s.clickskip", 1);
            }
            break;
        case STATUS::HTTP:
            // The blocks after the request run in the next frame.
            if (m_statusSteps->UpdateHttp())
            {
                RunQueuedBlocks();
            }
            break;
        case STATUS::END:
            return;
        default:
            // The dialog and the restore of a saved game end their statuses themselves.
            break;
        }
        if (step != STEP::CONTINUE)
        {
            return;
        }
    }
}

bool CTavmere::IsRoleAsked(int role)
{
    const auto carried = std::find(m_carriedRoles.begin(), m_carriedRoles.end(), role);
    if (carried != m_carriedRoles.end())
    {
        m_carriedRoles.erase(carried);
        return true;
    }
    return m_modes.m_keyConfig->IsTriggered(role);
}

void CTavmere::CarryUnseenPresses(STATUS started)
{
    // The frame that runs the scenario up to a wait ends there, so that the click that set it running (a link's)
    // does not also read on; a key pressed with that click, or while the frame before was busy, is this frame's only,
    // and the wait looks at the keys from the next frame. The decide keys are not carried: they read on at the wait.
    // A frame that began hidden, in the backlog, a transition or a movie looked at its own keys.
    m_carriedRoles.clear();
    const STATUS status = m_caret.GetStatus();
    if (m_keysLookedAt || (started != STATUS::RUN && started != STATUS::WAIT) ||
        (status != STATUS::CLICK_WAIT && status != STATUS::STOP))
    {
        return;
    }
    for (const int role : {CANCEL, HIDE, BACKLOG_OPEN, AUTOMODE_ON, SKIP_ON})
    {
        if (m_modes.m_keyConfig->IsTriggered(role))
        {
            m_carriedRoles.push_back(role);
        }
    }
}

CTavmere::STEP CTavmere::HandleKeysAndEvents()
{
    using REQUEST = CPlayerWaits::REQUEST;
    m_keysLookedAt = true;
    // Pushed-key handlers belong to the scene: not while it is closed, nor for the key that closed a dialog.
    if (m_input != nullptr && m_input->IsSceneOpen() && m_nativeInput.IsSceneInputOpen())
    {
        for (const auto &entry : m_eventHandlers.push)
        {
            if (m_input->IsDecide(entry.first))
            {
                const CScriptBlock block = entry.second;
                if (!RunEventBlock(block))
                {
                    return STEP::END_FRAME;
                }
            }
        }
    }

    if (!m_rclickRun.IsIn())
    {
        if ((m_modes.m_rclickAllowed && IsRoleAsked(CANCEL)) || m_playerWaits.HasRequest(REQUEST::RCLICK))
        {
            m_playerWaits.ClearRequest(REQUEST::RCLICK);
            if (m_caret.m_fileName != m_modes.m_rclickFile)
            {
                // Only a call that found the scenario enters it; a failed one leaves the wait as it was.
                if (!Call(m_modes.m_rclickFile, ""))
                {
                    m_rclickRun.Enter();
                    return STEP::CONTINUE;
                }
                LogAt(ERROR,
                      CPlace{m_caret.m_fileName, CPlace::NO_LINE, TagText("call", {{"file", m_modes.m_rclickFile}})},
                      "%s", m_scenarioStore.MissingPlaceMessage(m_modes.m_rclickFile).c_str());
            }
        }
    }
    else if (m_modes.m_keyConfig->IsTriggered(RCLICK_LEAVE) || m_playerWaits.HasRequest(REQUEST::RCLICK))
    {
        m_playerWaits.ClearRequest(REQUEST::RCLICK);
        // Back to the right-click scenario's own level; an emptied stack ends the unwinding.
        while (m_rclickRun.GetDepth() != 0 && !PopCallStack())
        {}
        if (Jump(m_modes.m_rclickFile, "leave"))
        {
            // Without its "leave" label the scenario cannot be left by key: the key would fire again in this
            // same frame and never let the frame end.
            LogAt(ERROR,
                  CPlace{m_caret.m_fileName, CPlace::NO_LINE,
                         TagText("jump", {{"file", m_modes.m_rclickFile}, {"label", "leave"}})},
                  "%s", m_scenarioStore.MissingPlaceMessage(m_modes.m_rclickFile).c_str());
            return STEP::END_LOOP;
        }
        return STEP::CONTINUE;
    }

    if (!m_rclickRun.IsIn())
    {
        if ((m_modes.m_hideAllowed && IsRoleAsked(HIDE)) || m_playerWaits.HasRequest(REQUEST::HIDE))
        {
            m_playerWaits.ClearRequest(REQUEST::HIDE);
            HideMessageWindow();
            return STEP::END_LOOP;
        }
        if ((m_backlogSettings.allowed && IsRoleAsked(BACKLOG_OPEN)) || m_playerWaits.HasRequest(REQUEST::BACKLOG))
        {
            m_playerWaits.ClearRequest(REQUEST::BACKLOG);
            if (!m_statusSteps->ShowBacklogLastPage())
            {
                OpenBacklog();
            }
            return STEP::END_LOOP;
        }
    }

    if (IsRoleAsked(AUTOMODE_ON))
    {
        m_modeSwitches.SetAutoMode(true, false);
        return STEP::END_LOOP;
    }
    if (IsRoleAsked(SKIP_ON))
    {
        m_modeSwitches.SetCommandSkip(true, false);
        return STEP::END_LOOP;
    }
    if (m_log.GetDebugMode() != 0 && m_input != nullptr && m_input->IsDecide(RELOAD_KEY))
    {
        ReloadScenarios();
    }
    return STEP::GO_ON;
}

CTavmere::STEP CTavmere::HandleDecide(uint32_t now)
{
    if (m_modes.m_keyConfig->IsTriggered(DECIDE) || IsSkipping())
    {
        if (m_stageCalls->IsAppearanceDone())
        {
            SetStatus(STATUS::RUN);
            return STEP::CONTINUE;
        }
        // The first press only completes the text.
        m_stageCalls->FinishAppearance();
        m_variables->SetInt("s.clickskip", 1);
    }
    if (m_stageCalls->IsAppearanceDone())
    {
        // From here a click reads on (before, it only completes the text).
        m_playerWaits.TellClickWaitReady();
        ShowClickGlyph();
        if (m_caret.m_deadline == 0 && m_modes.m_autoMode)
        {
            m_caret.m_deadline = now + static_cast<uint32_t>(m_variables->GetInt("s.automodewait"));
        }
    }
    return STEP::GO_ON;
}

CTavmere::STEP CTavmere::TestWaits(uint32_t now)
{
    if (m_caret.m_deadline != 0 && IsPast(m_caret.m_deadline, now))
    {
        // Automode waits for the voices and effects it was told to follow, as long as they play once.
        bool held = false;
        if (m_modes.m_autoMode)
        {
            for (const std::string &id : m_modes.m_autoModeSyncSe)
            {
                const int sound = m_sound->FindEffect(id);
                if (sound != 0 && m_stageCalls->GetSoundState(sound) == SOUND_PLAYING_ONCE)
                {
                    held = true;
                    break;
                }
            }
        }
        if (!held)
        {
            SetStatus(STATUS::RUN);
            return STEP::CONTINUE;
        }
    }

    bool over = false;
    if (m_caret.m_waitAppearance)
    {
        over = m_stageCalls->IsAppearanceDone();
    }
    else if (m_caret.m_waitRemoval)
    {
        over = m_stageCalls->IsRemovalDone();
    }
    else if (m_caret.m_waitSound)
    {
        over = m_stageCalls->GetSoundState(m_caret.m_soundId) == 0;
    }
    else if (m_caret.m_waitMovie)
    {
        over = !m_stageCalls->IsLayerMoviePlaying(m_caret.m_movieLayer);
    }
    if (over)
    {
        SetStatus(STATUS::RUN);
        return STEP::CONTINUE;
    }
    return STEP::END_LOOP;
}

void CTavmere::HideMessageWindow()
{
    SetStatus(STATUS::HIDE);
    m_stageCalls->SuspendLayerDrag(true);
    for (const std::string &path : m_modes.m_hideWithWindow)
    {
        m_stageCalls->FadeOutLayer(path);
    }
    m_stageCalls->PlayMessageLayerTweens(false);
    HideClickGlyph();
}

void CTavmere::ShowMessageWindow()
{
    RunQueuedBlocks();
    m_stageCalls->SuspendLayerDrag(false);
    // What was faded out comes back as the game left it: a layer it hid stays hidden.
    for (const std::string &path : m_modes.m_hideWithWindow)
    {
        m_stageCalls->FadeInLayer(path, false);
    }
    m_stageCalls->PlayMessageLayerTweens(true);
}

void CTavmere::OpenBacklog()
{
    SetStatus(STATUS::BACKLOG);
    m_stageCalls->SuspendLayerDrag(true);
    for (const std::string &path : m_backlogSettings.hide)
    {
        m_stageCalls->FadeOutLayer(path);
    }
    m_stageCalls->PlayMessageLayerTweens(false);
    HideClickGlyph();
    auto icon = m_backlogSettings.icons.find(m_messageText.m_messageLayer);
    if (icon != m_backlogSettings.icons.end() && icon->second.enabled && !icon->second.layer.empty())
    {
        m_stageCalls->FadeInLayer(icon->second.layer, true);
    }
}

void CTavmere::CloseBacklog()
{
    RunQueuedBlocks();
    m_stageCalls->SuspendLayerDrag(false);
    for (const std::string &path : m_backlogSettings.hide)
    {
        m_stageCalls->FadeInLayer(path, false);
    }
    m_stageCalls->PlayMessageLayerTweens(true);
    auto icon = m_backlogSettings.icons.find(m_messageText.m_messageLayer);
    if (icon != m_backlogSettings.icons.end() && icon->second.enabled && !icon->second.layer.empty())
    {
        m_stageCalls->FadeOutLayer(icon->second.layer);
    }
    m_statusSteps->CloseBacklogLayer();
}

void CTavmere::RunQueuedBlocks()
{
    const STATUS remembered = m_caret.GetStatus();
    if (m_caret.m_waitToken != 0 && remembered == m_caret.m_waitStatus)
    {
        // The wait is over however it ended: its callback, coming later, is stale.
        m_caret.ForgetWait();
    }
    m_caret.RestoreStatus();
    m_layerEvents.RunHeldBack();
    if (remembered == STATUS::HIDE)
    {
        const CScriptBlock block = m_eventHandlers.modes[EVENT_HIDE_OUT];
        RunEventBlock(block);
    }
    else if (remembered == STATUS::BACKLOG)
    {
        const CScriptBlock block = m_eventHandlers.modes[EVENT_BACKLOG_OUT];
        RunEventBlock(block);
    }
}

void CTavmere::OnTransitionEnd()
{
    m_stageCalls->FlipStage();
    RunQueuedBlocks();
}

} // namespace tavmere
