// The engine object: runs a game frame by frame, holds its caret and call stack, its variables and its modes,
// dispatches scenario blocks through the tag table and owns the engine log. Every tag handler is named Tag + the tag
// name and is an operation of a family class (Classes/tags/, listed in TagVocabulary.cpp) that sees the engine
// through a context of its own; the operations those contexts call stand under the tag families' heading.
//
// The engine is a host of services that keep their own state and are tested alone: the log (CEngineLog), the scenario
// store (CScenarioStore), the waits that a callback ends (CCallbackWaits), the switches of the reading aids
// (CModeSwitches), the calls into Lua (CEngineLuaCalls) and the Lua hooks (CLuaHooks), the message text, the reading
// modes, the backlog settings, the event handlers, the layer tweens, the sound, the system state, and the debugging
// channels. Its calls into the stage, the video and the sound managers go through IEngineStage, so that a test double
// of the engine installs calls of its own to stand in for the stage and watch them; the save sees the engine through
// ISaveContext and asks each service for its own fields. Members that hold objects of the stage, text, sound, save,
// Lua, dialog and network subsystems stay empty until those subsystems are attached.
//
// Its members are grouped by concern under "// ---" headings, in the order of the CTavmere<Concern>.cpp files, then
// what each tag family asks of the engine; the data members stay together at the end. The small records it keeps
// (the caret, the key configuration, a message layer's glyph and indicator settings) have headers of their own, and
// so do the names of its numbers (CTavmereNames.h, at namespace scope).
#pragma once

#include "engine/CBacklogSettings.h"
#include "engine/CCallbackWaits.h"
#include "engine/CCaret.h"
#include "engine/CEngineDebugChannels.h"
#include "engine/CEngineLog.h"
#include "engine/CEngineLuaCalls.h"
#include "engine/CEngineServices.h"
#include "engine/CEventHandlers.h"
#include "engine/CLayerTweens.h"
#include "engine/CLuaHooks.h"
#include "engine/CMessageTextState.h"
#include "engine/CMistake.h"
#include "engine/CModeSwitches.h"
#include "engine/CParameterExpressions.h"
#include "engine/CReadMarks.h"
#include "engine/CReadingModes.h"
#include "engine/CScenarioStore.h"
#include "engine/CTavmereKeyConfig.h"
#include "engine/CTavmereNames.h"
#include "engine/IGameLoop.h"
#include "engine/ILayerEventSink.h"
#include "engine/IVarSourceCollector.h"
#include "engine/MessageLayerRecords.h"
#include "foundation/CPoint.h"
#include "foundation/CRect.h"
#include "graphics/ILayer.h"
#include "script/CScenarioBlocks.h"
#include "script/CScriptBlock.h"
#include "script/CTavmereParser.h"
#include "text/CFontProperty.h"
#include "text/CTextLayer.h"
#include "text/IBackLogHost.h"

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
class CLinkableTextLayer;
class CLua;
class CSaveData;
class CSerializer;
class CStage;
class CTavmereLayer;
class CTavmereVariables;
class CTweenQueue;
class IEngineStage;
struct CTagFamilyRun;
struct CVarSources;

class CTavmere : public IBackLogHost, public IGameLoop, public IVarSourceCollector, public ILayerEventSink
{
public:
    // --- Types ---
    // The caret's enums, which the members use bare.
    using STATUS = CCaret::STATUS;
    using WAIT_KIND = CCaret::WAIT_KIND;
    // The tag table, and the stored scenarios with their labels.
    using TagHandler = std::function<void(CScriptBlock &, bool)>;
    using TagTable = std::unordered_map<std::string, TagHandler>;
    using BlockList = CScenarioBlocks;
    using LabelMap = CTavmereParser::LabelMap;

    // --- The engine object: construction, the random source, destruction ---
public:
    // The window must exist (it may be null while no stage is attached).
    explicit CTavmere(CGameWindow *window);
    ~CTavmere() override;
    CTavmere(const CTavmere &) = delete;
    CTavmere &operator=(const CTavmere &) = delete;
    // The next number of the engine's random source, 0 to 65535.
    int GetRandom() { return m_random(); }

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
    int GetCharset() const { return m_charset; }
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
    // a restored game's variable store in place of the current one, whether the right-click scenario runs and how
    // deep its calls are, and a hook called with a file's name ("onSave", "onLoad").
    CLuaHooks &GetLuaHooks() { return m_luaHooks; }
    void ReplaceVariableStore(std::shared_ptr<CTavmereVariables> variables) { m_variables = std::move(variables); }
    bool IsInRclick() const { return m_inRclick; }
    int GetRclickDepth() const { return m_rclickDepth; }
    void RestoreRclick(bool inRclick, int depth);
    void CallFileHook(const char *hookTitle, std::string &hookName, const std::string &file);

protected:
    // Closes the debug server and opens the one the settings ask for (port 0: none).
    void ReplaceDebugServer(int port);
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
    // Percent to 16.16 fixed point and back, truncating toward zero (150 -> 98304, 33 -> 21626 -> 32).
    static int PercentToFixed(int percent);
    static int FixedToPercent(int fixed);

protected:
    // Marks the current wait as told and, with "TellWaits" on, writes "tavmere: <what>" on standard output at once.
    void TellWait(const char *what);
    // Calls a Lua hook by name, with a table of the parameters when there are any; a failing hook is logged once
    // and dropped.
    void CallLuaHook(const char *hookTitle, std::string &hookName,
                     const CScriptBlock::AttributeMap &parameters = CScriptBlock::AttributeMap());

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

protected:
    void RegisterTags();
    // A built-in tag is about to run: each parameter it does not read (nor a tag it hands its parameters to) is
    // told once per file, line and parameter, with the parameter most likely meant.
    void WarnOfUnreadParameters(const CScriptBlock &block);
    // DispatchTag on a block that is already the dispatcher's own copy.
    void DispatchCopy(CScriptBlock &block, bool replay);

public:
    // Sets the Lua hook of the event a script names ("onEnterFrame", "onClickWait" or "onClickWaitIn",
    // "onClickWaitOut", "onSave", "onLoad"); another name sets nothing.
    void SetLuaHook(const std::string &event, const std::string &function);
    // A line about a tag that Lua code made and that is not run, told as the tag's own lines are: at the tag with the
    // parameters shown, the block standing as the running one (of the caret's file) meanwhile.
    void LogAtLuaTag(int level, const CScriptBlock &block, CShownParameters shown, const std::string &line);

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
    // A layer's event: without penetration only the first click and the first rollover of a stage update run; a
    // block that arrives while the engine waits for a transition, hiding and above is held back until the wait ends.
    void OnLayerEvent(ILayer::EVENT_TYPE type, bool penetration, const CScriptBlock &block) override;
    // The dialog closed with OK (1) or Cancel (0) and the text of its field.
    void OnDialogClosed(int ok, const std::string &text);
    // The IME or the text field changed its text; it is written to the variable at once.
    void OnTextFieldChanged(const std::string &variable, const std::string &text);
    // The IME or the text field was decided: both go at the start of the next frame (this runs inside them).
    void OnImeFinished();
    void ToggleFullscreen() override;
    void OnWindowResized() override;
    // The window was uncovered or came to the front: the next frame is drawn and presented whole.
    void OnWindowExposed() override;
    // A rectangle of the game screen in window coordinates: each value scaled (and the corner offset) in
    // floating point, then truncated toward zero.
    CRect GameToWindowRect(const CRect &gameRect);
    // The waits that a callback ends (a dialog, a text field, a synced tween, a movie, an HTTP request, a
    // transition), and the guard of callbacks that may outlive the engine.
    CCallbackWaits &GetCallbackWaits() { return m_callbackWaits; }
    // Whether the game's mouse and key input reaches the scene (layers, links, sliders, UI objects and pushed
    // key handlers). False while the stage shows nothing of the game (a full-window movie plays) or a modal
    // dialog is open; the key roles that end those (skip a movie, close a dialog) still read the input.
    bool IsSceneInputOpen();

protected:
    // The dialog of tag "dialog" is open.
    virtual bool IsDialogOpen();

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

    // --- Backlog ---
public:
    // The backlog's host: a voice link's voice (played as a replayed effect), and where the game picture lies.
    void ReplayVoice(const CScriptBlock &voiceBlock) override;
    CScreenArea GetScreenArea() override;

protected:
    // A new, empty backlog over the stage's current message layer, as a restored game starts with.
    std::shared_ptr<CBackLog> NewBacklog();
    // Backlog: true when no page can be shown (no layer, no pages), or, for a step, nothing lies in that
    // direction.
    virtual bool ShowBacklogLastPage();
    virtual bool StepBacklog(bool back, bool forward);
    virtual void CloseBacklogLayer();

    // --- HTTP ---
protected:
    // HTTP: one step of the request; true when it is over (finished, cancelled or none pending).
    virtual bool UpdateHttp();

    // --- Log ---
public:
    // printf-style into the engine log, as CEngineLog::Log, LogUnfiltered, LogAt and LogUnfilteredAt: nothing of the
    // line is made for a level that goes nowhere.
    void Log(int level, const char *format, ...) __attribute__((format(printf, 3, 4)));
    void LogUnfiltered(int level, const char *format, ...) __attribute__((format(printf, 3, 4)));
    void LogAt(int level, const CPlace &place, const char *format, ...) __attribute__((format(printf, 4, 5)));
    void LogUnfilteredAt(int level, const CPlace &place, const char *format, ...) __attribute__((format(printf, 4, 5)));

    // --- Debugging channels ---
public:
    // Opens the debugger channel when the debug mode is 2 and no channel is open yet (the "debug" tag, after it
    // has set the mode). The channel stays for the life of the engine: the frame sends it the log text, and the
    // engine's deletion sends it "EXIT". A debugger that is not running leaves a channel that takes nothing.
    void OpenDebugger(const std::string &channel = DEBUGGER_CHANNEL);

protected:
    // Debugger channel (debug mode 2, channel open): the log text collected since the last frame is sent with
    // its NUL and cleared, then the channel is polled once. Debug server: opened on a port, closed, one step. The
    // work is the channels' (CEngineDebugChannels); test doubles stand in for it here.
    virtual void ServeDebugger();
    virtual void OpenDebugServer(int port);
    virtual void CloseDebugServer();
    virtual void StepDebugServer();

    // --- What the tag families ask of the engine (their handlers are in Classes/tags/) ---
public:
    // Data tags: what the "var" tag's engine-state, screen and font queries read, from the parts of the engine that
    // are attached (engine/CTavmereVarSources.cpp).
    void CollectVarSources(CVarSources &sources) override;

    // Waits and the reading aids are a family of their own (CModeTags); what it asks of the engine: a wait's
    // deadline (the clock plus the delay; 0 stands for none, so a sum that wraps to 0 becomes 1); the current message
    // layer's text appearing for a wait (untilShown: its appearance tweens, also while skipping; otherwise those of a
    // timed wait, which skipping finishes at once); "rclick", "hide" or "backlog" acted on at the next click wait or
    // stop as its key would be (false for another command).
    void SetWaitDeadline(uint32_t delay);
    void PlayWaitAppearance(bool untilShown);
    bool RequestCommand(const std::string &command);

    // A layer path too deep or too long for the tree (the layer tags' RefuseLayerPath, told through the families'
    // object for mistakes): the error line is written and true returned, and the tag makes nothing.
    bool RefuseLayerPath(const CScriptBlock &block, const char *key);

    // The layer tags (a family of their own: CLayerTags) reach the engine's services through their context
    // (engine/CLayerTagContext.cpp), and the engine for a wait of one frame.
    void WaitOneFrame()
    {
        SetStatus(STATUS::WAIT);
        SetWaitDeadline(0);
    }

    // The backlog's message layer made when the stage has none of its name, the current one staying current.
    void MakeBacklogMessageLayer();

    // The system, dialog and input, web, save and load, and movie tags are a family of their own (CSystemTags), as
    // are the sound tags (CSoundTags). The window (null until there is one) and the input (null without one).
    CGameWindow *GetWindow() const { return m_window; }
    CInput *GetInput() const { return m_input; }

    // --- State: the data members, in the order the constructor builds them and the destructor relies on ---
protected:
    std::shared_ptr<CStage> m_stage;
    // The calls into the stage, its video and the sound managers (over the stage above, the message text, the
    // reading modes, the backlog, the sound and the system state below).
    std::unique_ptr<IEngineStage> m_stageCalls;
    bool m_clickEventFired = false;
    bool m_rolloverEventFired = false;
    CReadingModes m_modes;
    // What switching a mode does to the rest of the engine (engine/CTavmereStatus.cpp).
    class CModeHost;
    std::unique_ptr<IModeSwitchesHost> NewModeHost();
    std::unique_ptr<IModeSwitchesHost> m_modeHost;
    CModeSwitches m_modeSwitches;
    // The services the families' contexts are made from (CEngineServices.h), and what the families' handlers in the
    // table run on (TagFamily.h): both outlive the table.
    std::unique_ptr<CEngineServices> m_services;
    std::unique_ptr<CTagFamilyRun> m_tagFamilies;
    TagTable m_tagTable;
    CInput *m_input;
    std::shared_ptr<CTavmereVariables> m_variables;
    std::shared_ptr<CBackLog> m_backLog;
    std::shared_ptr<CSaveData> m_saveData;
    std::vector<std::function<void()>> m_deferredActions;
    // Mersenne Twister state (kept out of this header).
    struct CRandomEngine;
    std::unique_ptr<CRandomEngine> m_randomEngine;
    // Uniform integers 0 to 65535 drawn from m_randomEngine.
    std::function<int()> m_random;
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
    std::deque<CScriptBlock> m_queuedEventBlocks;
    bool m_rclickRequest = false;
    bool m_hideRequest = false;
    bool m_backlogRequest = false;
    bool m_inRclick = false;
    int m_rclickDepth = 0;
    // The log, with the debug mode and level, the limits on mistakes and the place of the running tag; what it asks
    // of the engine (engine/CTavmere.cpp).
    CEngineLog m_log;
    // The engine's setting "TellWaits" (TAVMERE_TELL_WAITS=1): each wait for the player is told on standard output,
    // for a program that plays the game from outside and must not press before the game listens.
    bool m_tellWaits = false;
    // The current click wait has been told; cleared when a click wait begins.
    bool m_waitTold = false;
    // Whether the game has ever waited for the player; a game that ends before it did showed nothing anyone
    // could see, and the terminal is told so.
    bool m_hasWaited = false;
    // The "$" parameters of the tag being dispatched, evaluated with the warnings about them, and the warnings about
    // the values its parameters read as numbers and the stores the variables refused while it runs.
    CParameterExpressions m_parameterExpressions{m_log, m_variables, m_charset};
    // The calls into Lua under way, who runs Lua code now and the tags that Lua code queued.
    CEngineLuaCalls m_luaCalls;
    // A tag ran since the last frame was drawn (a frame after any tag is drawn).
    bool m_dispatchedSinceDraw = false;
    // Something other than a tag may have changed the scene in this frame (an action run, a status changed, a
    // glyph shown, an event or hook run, a sound that can end); and the drawn frames in a row that neither
    // drew nor had that happen (a change made after a frame's update shows in the next one).
    bool m_frameActive = false;
    static constexpr int QUIET_FRAMES_BEFORE_SLEEP = 2;
    int m_quietFrames = 0;
    CMessageTextState m_messageText;
    CBacklogSettings m_backlogSettings;
    CLayerTweens m_layerTweens;
    CEventHandlers m_eventHandlers;
    std::shared_ptr<CEngineSound> m_sound;
    // The names of the Lua hooks, and what a loaded save named.
    CLuaHooks m_luaHooks;
    std::unique_ptr<CEngineSystem> m_system;
    CEngineDebugChannels m_debugChannels;
    std::shared_ptr<CDialog> m_dialog;
    std::shared_ptr<CLua> m_lua;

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
    // The waits that a callback ends, over the caret and the call stack. Last, so that it goes first: its guarded
    // callbacks do nothing while the members above are destroyed.
    CCallbackWaits m_callbackWaits{CCallbackWaits::NewEngineHost(*this), m_caret, m_callStack};
};

} // namespace tavmere
