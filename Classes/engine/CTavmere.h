// The engine object: runs a game frame by frame, holds its caret and call stack, its variables and its modes,
// dispatches scenario blocks through the tag table and owns the engine log. Every tag handler is named Tag + the tag
// name and is an operation of a family class (Classes/tags/, listed in TagVocabulary.cpp) that sees the engine
// through a context of its own; the operations those contexts call stand under the tag families' heading.
//
// The engine is a host of services that keep their own state and are tested alone: the log (CEngineLog), the scenario
// store (CScenarioStore), the waits that a callback ends (CCallbackWaits), the waits for the player (CPlayerWaits), the
// switches of the reading aids (CModeSwitches), the layer events (CLayerEvents), the callbacks of the dialog, the IME
// and the text field (CNativeInput), the "$" parameters (CParameterExpressions), the calls into Lua (CEngineLuaCalls)
// and the Lua hooks (CLuaHooks), the backlog (CEngineBacklog), the random source (CRandomSource), the message text, the
// reading modes, the backlog settings, the event handlers, the layer tweens, the sound, the system state and the
// debugging channels. The rest of the engine and the tests reach them through one record (CEngineServices), from
// which the families' contexts are made too. Its calls into the stage, the video and the sound managers go through
// IEngineStage, the frame's steps of the backlog and the web request through IStatusSteps, and the debug server
// behind IDebugServer, so that a test double of the engine installs calls of its own to stand in for them and watch
// them; the save sees the engine through ISaveContext and asks each service for its own fields. Members that hold
// objects of the stage, text, sound, save, Lua, dialog and network subsystems stay empty until those subsystems are
// attached.
//
// Its members are grouped by concern under "// ---" headings, in the order of the CTavmere<Concern>.cpp files, then
// what each tag family asks of the engine; the data members stay together at the end. The small records it keeps
// (the caret, the key configuration, a message layer's glyph and indicator settings) have headers of their own, and
// so do the names of its numbers (CTavmereNames.h, at namespace scope).
#pragma once

#include "engine/CBacklogSettings.h"
#include "engine/CCallbackWaits.h"
#include "engine/CCaret.h"
#include "engine/CEngineBacklog.h"
#include "engine/CEngineDebugChannels.h"
#include "engine/CEngineLog.h"
#include "engine/CEngineLuaCalls.h"
#include "engine/CEngineServices.h"
#include "engine/CEventHandlers.h"
#include "engine/CLayerEvents.h"
#include "engine/CLayerRecords.h"
#include "engine/CLayerTweens.h"
#include "engine/CLuaHooks.h"
#include "engine/CMessageTextState.h"
#include "engine/CMistake.h"
#include "engine/CModeSwitches.h"
#include "engine/CNativeInput.h"
#include "engine/CPageRecords.h"
#include "engine/CParameterExpressions.h"
#include "engine/CPlayerWaits.h"
#include "engine/CRandomSource.h"
#include "engine/CRclickRun.h"
#include "engine/CReadMarks.h"
#include "engine/CReadingModes.h"
#include "engine/CScenarioStore.h"
#include "engine/CTavmereNames.h"
#include "engine/IEngineCalls.h"
#include "engine/IGameLoop.h"
#include "engine/IStatusSteps.h"
#include "script/CScriptBlock.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavmere
{

class CBackLog;
class CDialog;
class CEngineSound;
class CEngineSystem;
class CGameWindow;
class CInput;
class CLua;
class CSaveData;
class CStage;
class CTavmereVariables;
class IEngineStage;
struct CTagFamilyRun;
struct CVarSources;

class CTavmere : public IGameLoop
{
public:
    // --- Types ---
    // The caret's enums, which the members use bare.
    using STATUS = CCaret::STATUS;
    using WAIT_KIND = CCaret::WAIT_KIND;
    // The tag table.
    using TagHandler = std::function<void(CScriptBlock &, bool)>;
    using TagTable = std::unordered_map<std::string, TagHandler>;

    // --- The engine object: construction, the random source, destruction ---
public:
    // The window must exist (it may be null while no stage is attached).
    explicit CTavmere(CGameWindow *window);
    ~CTavmere() override;
    CTavmere(const CTavmere &) = delete;
    CTavmere &operator=(const CTavmere &) = delete;
    // The next number of the engine's random source, 0 to 65535.
    int GetRandom() { return m_random.Next(); }

    // --- State shared with the other parts of the engine and with tests ---
public:
    // The engine's services, as the families' contexts are made from them, for the other parts of the engine and for
    // tests. The constructor makes the record before the save data and the contexts, which read it.
    const CEngineServices &GetServices() const { return *m_services; }
    CTavmereVariables &GetVariables() { return *m_variables; }
    CCaret &GetCaret() { return m_caret; }
    std::deque<CCaret> &GetCallStack() { return m_callStack; }
    CReadMarks &GetAlreadyRead() { return m_alreadyRead; }
    const TagTable &GetTagTable() const { return m_tagTable; }
    const int &GetCharset() const { return m_charset; }
    // The port the debug server listens on; 0 while there is none.
    int GetDebugServerPort() const { return m_debugChannels.GetServerPort(); }
    // The debugger channel and the debug server.
    CEngineDebugChannels &GetDebugChannels() { return m_debugChannels; }
    CLua &GetLua() { return *m_lua; }

    // --- Boot, and the calls into the save data ---
public:
    // Puts the engine into the state in which a game starts and loads the boot scenario; true when it could not
    // be loaded.
    bool Boot() override;
    // The engine information variables ("s.engineversion", paths, mode states, ...).
    void SetSystemVariables();
    // The window is closing: the autosave (when its mode is on) and the system data.
    void SaveAutosaveOnClose() override;
    // Save data: "saveg.dat" and "system.dat" (the global file only when a "g." value changed, unless forced);
    // reading them back at boot.
    virtual void SaveSystemData(bool force);
    virtual void LoadSystemData();
    // What the save data asks of the engine besides its services (engine/CSaveContext.cpp): the Lua hooks' names,
    // a restored game's variable store in place of the current one, the run of the right-click scenario, and a hook
    // called with a file's name ("onSave", "onLoad").
    CLuaHooks &GetLuaHooks() { return m_luaHooks; }
    void ReplaceVariableStore(std::shared_ptr<CTavmereVariables> variables) { m_variables = std::move(variables); }
    CRclickRun &GetRclickRun() { return m_rclickRun; }
    void CallFileHook(const char *hookTitle, std::string &hookName, const std::string &file);

protected:
    // Save data: the whole game as "autosave.dat"; forgetting the replay records.
    virtual void SaveAutosave(bool withBacklog);
    virtual void ClearReplayRecords();

    // --- Frame ---
public:
    // One frame, with the frame's absolute millisecond time stamp.
    void Update(uint32_t now) override;
    // How long the loop may sleep after the frame just drawn before the next one has anything to do, at the
    // time now: 0 while anything is looked at frame by frame (text appearing, a tween, a timed wait's end in
    // this frame, a one-shot sound, a movie, an animation, a held key, a Lua frame hook, the debug channels,
    // skip and auto modes, a scene changed in the last two frames), else the time to the nearest deadline
    // (UINT32_MAX for none). An input event ends the sleep early whatever this says.
    uint32_t GetIdleMilliseconds(uint32_t now) override;
    // Ends a wait status: back to the status before it, then the held-back event blocks and the hide-out or
    // backlog-out block.
    void RunQueuedBlocks();
    // The end of a screen transition: the prepared screen is shown, then the held-back blocks run.
    void OnTransitionEnd();

protected:
    // The steps of the frame's status machine (the frame file).
    enum class STEP
    {
        CONTINUE,  // the status changed: handle the new one in this frame
        END_LOOP,  // nothing more in this frame
        END_FRAME, // nothing more in this frame, at once
        GO_ON,     // nothing acted: the next test of the same step
    };
    void RunStatusLoop(uint32_t now);
    STEP HandleKeysAndEvents();
    // Whether the player asked for a role's action by key in this frame, or in the frame before when that one
    // reached its wait without looking at the keys (a carried press is taken once).
    bool IsRoleAsked(int role);
    // At a frame's end: the presses of the roles the waits handle, when the frame began running the scenario (or in
    // a timed wait) and came to a click wait or a stop without looking at them, are kept for the next frame.
    void CarryUnseenPresses(STATUS started);
    STEP HandleDecide(uint32_t now);
    STEP TestWaits(uint32_t now);
    void HideMessageWindow();
    void ShowMessageWindow();
    void OpenBacklog();
    void CloseBacklog();

    // --- Status, automode and skip ---
public:
    STATUS GetStatus() const final { return m_caret.GetStatus(); }
    // The only way engine code and handlers change the status.
    void SetStatus(STATUS status);
    bool IsSkipping() const final { return m_modes.IsSkipping(); }

    // --- Dispatch, the tag table and the calls into Lua ---
public:
    // Dispatch, macros and the call stack (the stored files are the scenario store's, CScenarioStore). Jump and Call
    // report failure with true.
    void DispatchTag(CScriptBlock block, bool replay);
    void CallMacro(CScriptBlock &block, bool replay);
    bool Jump(std::string file, const std::string &label);
    bool Call(const std::string &file, const std::string &label);
    // Calls, macros and event handlers nest no deeper than this: a chain that calls itself without end is
    // refused here (logged with the caret's file and line) instead of taking all memory.
    static constexpr size_t MAX_CALL_DEPTH = 10000;
    // True, after logging the refusal, when the call stack is full.
    bool IsCallStackFull();
    // The line of the block the caret has just run (0 when there is none).
    int GetCaretBlockLine() const;
    // True when the call stack was empty.
    bool PopCallStack();
    // One step of the running status: the next injected block, else the block at the caret (ending the call
    // or the game at the end of the file).
    void RunStep();
    // Runs a stored event block (jump, call or handler tag); true when nothing was started.
    bool RunEventBlock(const CScriptBlock &block);
    // The caret runs inside an event block's call (its blocks are a handler's).
    bool IsInEventCall() const;

protected:
    void RegisterTags();
    // A built-in tag is about to run: each parameter it does not read (nor a tag it hands its parameters to) is
    // told once per file, line and parameter, with the parameter most likely meant.
    void WarnOfUnreadParameters(const CScriptBlock &block);
    // Whether the block leaves nothing to warn of: its tag reads each of its parameters, or it is no built-in
    // tag's, or it has no line of the author's. Depends on the tag and the keys alone, not on the values.
    static bool ReadsEveryParameter(const CScriptBlock &block);
    // DispatchTag on a block that is already the dispatcher's own copy; everyRead: ReadsEveryParameter is known
    // to hold, so the unread parameters are not looked for again.
    void DispatchCopy(CScriptBlock &block, bool replay, bool everyRead = false);

    // --- Flow ---
public:
    // Discards every stored scenario, loads the files of the call stack and the caret again and tells the
    // player so (tag "debugreload" and the reload key).
    void ReloadScenarios();
    // The scenario halts at a "stop" (STATUS::STOP) or an "@" (STATUS::CLICK_WAIT): the appearance tweens of the text
    // printed so far play, the status is entered, and a stop ends automode while automode stops at stops.
    void Halt(STATUS status);
    // Tag "reset": the system data saved, the engine booted again and the new game faded in from black.
    void ResetGame();

    // --- Events from outside the scenario ---
public:
    // The events that layers, sounds and tweens hand the engine with their handler block, run at once or held back
    // until a wait ends (CLayerEvents); the callbacks of the dialog, the IME and the text field, the game screen's
    // place in the window and whether the game's input reaches the scene (CNativeInput).
    CLayerEvents &GetLayerEvents() { return m_layerEvents; }
    CNativeInput &GetNativeInput() { return m_nativeInput; }
    void ToggleFullscreen() override;
    void OnWindowResized() override;
    // The window was uncovered or came to the front: the next frame is drawn and presented whole.
    void OnWindowExposed() override;
    // The waits that a callback ends (a dialog, a text field, a synced tween, a movie, an HTTP request, a
    // transition), and the guard of callbacks that may outlive the engine.
    CCallbackWaits &GetCallbackWaits() { return m_callbackWaits; }

    // --- Stage, message layers, click glyph and fades ---
public:
    // The frame's drawing.
    void Draw() override;
    // The click glyph of the current message layer (the page glyph when a page break follows).
    void ShowClickGlyph();
    void HideClickGlyph();
    // The two questions of the main window about the renderer pass on to the stage calls (IEngineStage).
    bool IsRendererMissing() override;
    bool UsesSoftwareRenderer() override;

protected:
    // A test double stands in for the stage with calls of its own, which may pass on to those it took.
    std::unique_ptr<IEngineStage> TakeStageCalls();
    void SetStageCalls(std::unique_ptr<IEngineStage> calls);

    // --- Backlog and HTTP ---
public:
    // What the engine does with the backlog (CEngineBacklog): the backlog's host, its message layer and its pages.
    CEngineBacklog &GetEngineBacklog() { return m_engineBacklog; }

protected:
    // A test double stands in for the backlog's pages and the web request's step with calls of its own.
    void SetStatusSteps(std::unique_ptr<IStatusSteps> steps) { m_statusSteps = std::move(steps); }

    // --- Log ---
public:
    // printf-style into the engine log, as CEngineLog::Log, LogUnfiltered, LogAt and LogUnfilteredAt: nothing of the
    // line is made for a level that goes nowhere.
    void Log(int level, const char *format, ...) __attribute__((format(printf, 3, 4)));
    void LogUnfiltered(int level, const char *format, ...) __attribute__((format(printf, 3, 4)));
    void LogAt(int level, const CPlace &place, const char *format, ...) __attribute__((format(printf, 4, 5)));
    void LogUnfilteredAt(int level, const CPlace &place, const char *format, ...) __attribute__((format(printf, 4, 5)));

    // --- What the tag families ask of the engine (their handlers are in Classes/tags/) ---
public:
    // Data tags: what the "var" tag's engine-state, screen and font queries read, from the parts of the engine that
    // are attached (engine/CTavmereVarSources.cpp).
    virtual void CollectVarSources(CVarSources &sources);

    // The system, dialog and input, web, save and load, and movie tags are a family of their own (CSystemTags), as
    // are the sound tags (CSoundTags). The window (null until there is one) and the input (null without one).
    CGameWindow *GetWindow() const { return m_window; }
    CInput *GetInput() const { return m_input; }

    // --- State: the data members, each built only from those declared before it ---
protected:
    std::shared_ptr<CStage> m_stage;
    // The calls into the stage, its video and the sound managers (over the stage above, the message text, the
    // reading modes, the backlog, the sound and the system state below).
    std::unique_ptr<IEngineStage> m_stageCalls;
    CReadingModes m_modes;
    // What switching a mode does to the rest of the engine (engine/CTavmereStatus.cpp).
    class CModeHost;
    std::unique_ptr<IModeSwitchesHost> NewModeHost();
    std::unique_ptr<IModeSwitchesHost> m_modeHost;
    CModeSwitches m_modeSwitches;
    // The engine's operations the families' contexts call (IEngineCalls.h), the services the contexts are made from
    // (CEngineServices.h), and what the families' handlers in the table run on (TagFamily.h): all outlive the table.
    std::unique_ptr<IEngineCalls> m_engineCalls;
    std::unique_ptr<CEngineServices> m_services;
    std::unique_ptr<CTagFamilyRun> m_tagFamilies;
    TagTable m_tagTable;
    CInput *m_input;
    std::shared_ptr<CTavmereVariables> m_variables;
    std::shared_ptr<CBackLog> m_backLog;
    std::shared_ptr<CSaveData> m_saveData;
    std::vector<std::function<void()>> m_deferredActions;
    // Seeded with the calendar time in seconds: two engines built in the same second draw the same numbers.
    CRandomSource m_random;
    int m_charset = 0;
    // The stored scenario files and the macro list, and what the store asks of the engine
    // (engine/CTavmereScenarioFiles.cpp).
    class CScenarioHost;
    std::unique_ptr<IScenarioStoreHost> NewScenarioHost();
    std::unique_ptr<IScenarioStoreHost> m_scenarioHost;
    CScenarioStore m_scenarioStore;
    CReadMarks m_alreadyRead;
    bool m_alreadyReadCurrent = false;
    CCaret m_caret;
    std::deque<CCaret> m_callStack;
    // A tag ran since the last frame was drawn (a frame after any tag is drawn).
    bool m_dispatchedSinceDraw = false;
    // Something other than a tag may have changed the scene in this frame (an action run, a status changed, a
    // glyph shown, an event or hook run, a sound that can end); and the drawn frames in a row that neither
    // drew nor had that happen (a change made after a frame's update shows in the next one).
    bool m_frameActive = false;
    // The keys' roles were looked at in this frame (the waits' key handling ran); the roles pressed in the frame
    // before, which did not look at them.
    bool m_keysLookedAt = false;
    std::vector<int> m_carriedRoles;
    static constexpr int QUIET_FRAMES_BEFORE_SLEEP = 2;
    int m_quietFrames = 0;
    // The layer events held back while the engine waits; they run as the engine runs an event block.
    CLayerEvents m_layerEvents{[this](const CScriptBlock &block) { RunEventBlock(block); }, m_caret, m_frameActive};
    CRclickRun m_rclickRun;
    // The Lua state (made with the engine), and the calls into Lua under way, who runs Lua code now and the tags
    // that Lua code queued.
    std::shared_ptr<CLua> m_lua;
    CEngineLuaCalls m_luaCalls;
    // The log, with the debug mode and level, the limits on mistakes and the place of the running tag; what it asks
    // of the engine (engine/CTavmere.cpp).
    CEngineLog m_log;
    // The "$" parameters of the tag being dispatched, evaluated with the warnings about them, and the warnings about
    // the values its parameters read as numbers and the stores the variables refused while it runs.
    CParameterExpressions m_parameterExpressions{m_log, m_variables, m_charset};
    CMessageTextState m_messageText;
    CBacklogSettings m_backlogSettings;
    CLayerTweens m_layerTweens;
    CLayerRecords m_layerRecords;
    CPageRecords m_pageRecords;
    CEventHandlers m_eventHandlers;
    std::shared_ptr<CEngineSound> m_sound;
    // The names of the Lua hooks, and what a loaded save named.
    CLuaHooks m_luaHooks;
    std::unique_ptr<CEngineSystem> m_system;
    // The debugger channel and the debug server (a test double of the engine puts in a server of its own).
    CEngineDebugChannels m_debugChannels{m_log, CEngineDebugChannels::NewEngineServer(*this)};
    std::shared_ptr<CDialog> m_dialog;
    // The waits for the player: their deadlines, their telling and the commands requested for the next one (its
    // engine host in engine/CTavmereStatus.cpp).
    CPlayerWaits m_playerWaits{CPlayerWaits::NewEngineHost(*this), m_caret, m_stageCalls, m_messageText};
    // What the engine does with the backlog, and its pages and the web request's step as the frame calls them (the
    // service and the system's request, or a test double's calls standing in for them).
    CEngineBacklog m_engineBacklog{CEngineBacklog::CParts{m_stage, m_backLog, m_backlogSettings, m_messageText, m_sound,
                                                          m_variables, m_tagFamilies}};
    std::unique_ptr<IStatusSteps> m_statusSteps;
    // The waits that a callback ends, over the caret and the call stack; the destructor ends its guard before any
    // member goes, so that guarded callbacks do nothing while the members are destroyed.
    CCallbackWaits m_callbackWaits{CCallbackWaits::NewEngineHost(*this), m_caret, m_callStack};
    // The callbacks of the dialog, the IME and the text field.
    CNativeInput m_nativeInput{{m_caret, m_callbackWaits, m_system, m_stageCalls, m_dialog, m_variables, m_charset,
                                m_input, m_deferredActions}};

    // The game window until the stage holds it.
    CGameWindow *m_window;
    // The running step's copies of its blocks, kept with their storage: a stored block is made into the slot
    // its index selects, so that the blocks of a short loop find the copies they left there. A slot is busy
    // while the step that copied into it runs.
    static constexpr size_t STEP_COPY_SLOTS = 16;
    struct CStepCopy
    {
        CScriptBlock block;
        bool busy = false;
    };
    std::array<CStepCopy, STEP_COPY_SLOTS> m_stepCopies;
};

} // namespace tavmere
