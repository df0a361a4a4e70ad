// What the save data sees of the engine: the services whose state a game save holds (each writes and reads its own
// fields), the caret and the call stack, and a few calls that are the engine's own: the sound, the variable store,
// the scenario store with its read marks and macro list, the log, the Lua hooks' calls, the boot and dispatch that a
// restore runs, and the stage's part of a restore. Made on the engine side (engine/CSaveContext.cpp); a test may stand
// in for it.
#pragma once

#include "engine/CCaret.h"
#include "engine/IStageRestore.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{

struct CBacklogSettings;
class CEngineSound;
struct CEventHandlers;
class CLayerRecords;
class CLuaHooks;
struct CPageRecords;
class CMessageTextState;
class CReadMarks;
class CReadingModes;
class CScenarioBlocks;
class CScriptBlock;
class CSerializer;
class CTavmereVariables;

// The engine's own values a game save holds among the services' fields: whether the right-click scenario runs and
// how deep its calls are, and the debug mode and level.
struct CSavedEngineValues
{
    bool inRclick = false;
    int rclickDepth = 0;
    int debugMode = 0;
    int debugLevel = 0;
};

// The stage's part of a restore (IStageRestore) is passed on to the engine's calls into the stage.
class ISaveContext : public IStageRestore
{
public:
    // The services are the engine's and live as long as it does.
    ISaveContext(CReadingModes &modes, CMessageTextState &messageText, CBacklogSettings &backlogSettings,
                 CEventHandlers &eventHandlers, CLuaHooks &luaHooks, CCaret &caret, std::deque<CCaret> &callStack,
                 CLayerRecords &layerRecords, CPageRecords &pageRecords)
        : m_modes(modes), m_messageText(messageText), m_backlogSettings(backlogSettings),
          m_eventHandlers(eventHandlers), m_luaHooks(luaHooks), m_caret(caret), m_callStack(callStack),
          m_layerRecords(layerRecords), m_pageRecords(pageRecords)
    {}
    virtual ~ISaveContext() = default;
    ISaveContext(const ISaveContext &) = delete;
    ISaveContext &operator=(const ISaveContext &) = delete;

    CReadingModes &GetModes() const { return m_modes; }
    CMessageTextState &GetMessageText() const { return m_messageText; }
    CBacklogSettings &GetBacklogSettings() const { return m_backlogSettings; }
    CEventHandlers &GetEventHandlers() const { return m_eventHandlers; }
    CLuaHooks &GetLuaHooks() const { return m_luaHooks; }
    CCaret &GetCaret() const { return m_caret; }
    std::deque<CCaret> &GetCallStack() const { return m_callStack; }
    CLayerRecords &GetLayerRecords() const { return m_layerRecords; }
    CPageRecords &GetPageRecords() const { return m_pageRecords; }

    // The sound (made after the save data), the read marks and the macro list (the scenario store's), and the
    // variable store, which a restore replaces with the saved game's.
    virtual CEngineSound &GetSound() = 0;
    virtual CReadMarks &GetAlreadyRead() = 0;
    virtual std::vector<std::string> &GetMacroFiles() = 0;
    virtual CTavmereVariables &GetVariables() = 0;
    virtual void ReplaceVariables(std::shared_ptr<CTavmereVariables> variables) = 0;
    virtual CSavedEngineValues GetEngineValues() const = 0;
    virtual void SetEngineValues(const CSavedEngineValues &values) = 0;
    // The game's character set; the most macro files a game may list.
    virtual int GetCharset() const = 0;
    virtual size_t GetMacroFileLimit() const = 0;
    // The blocks the scenario store holds of a file as it is now, null when it holds none (not read again).
    virtual const CScenarioBlocks *FindStoredScenario(const std::string &file) const = 0;

    // A finished line of the log at its level (unfiltered: an error written each time); a fixed UTF-8 message in
    // the game's character set.
    virtual void Log(int level, const std::string &line, bool unfiltered = false) = 0;
    // The same at the place of the tag that runs (the save's tag), for what the author mends there.
    virtual void LogAtRunningTag(int level, const std::string &line) { Log(level, line); }
    virtual std::string GameText(const char *utf8) const = 0;
    // The hook of that title and name ("onSave" with the hooks' m_onSave, say) called with the file's name; a
    // failing hook is dropped (its name emptied).
    virtual void CallFileHook(const char *title, std::string &hookName, const std::string &file) = 0;

    // A restore: the engine booted, the global and system files read into the new store and the engine's variables
    // set, a scenario loaded (true when it could not be; name is in and out, as the engine's LoadScenario has it), a
    // block run as replayed, the status entered, the blocks held back run, and the automode and both skips switched
    // off.
    virtual void Boot() = 0;
    virtual void LoadSystemData() = 0;
    virtual void SetSystemVariables() = 0;
    virtual bool LoadScenario(std::string &name) = 0;
    virtual void Replay(const CScriptBlock &block) = 0;
    // The same with a block the caller gives up (no copy is made of it).
    virtual void Replay(CScriptBlock &&block) = 0;
    virtual void SetStatus(CCaret::STATUS status) = 0;
    virtual void RunQueuedBlocks() = 0;
    virtual void SwitchModesOff() = 0;

private:
    CReadingModes &m_modes;
    CMessageTextState &m_messageText;
    CBacklogSettings &m_backlogSettings;
    CEventHandlers &m_eventHandlers;
    CLuaHooks &m_luaHooks;
    CCaret &m_caret;
    std::deque<CCaret> &m_callStack;
    CLayerRecords &m_layerRecords;
    CPageRecords &m_pageRecords;
};

} // namespace tavmere
