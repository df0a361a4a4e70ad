// What the tag families' contexts ask of the engine itself, besides its services: the scenario's flow (jumps, calls,
// why they failed, returns, the status, halts, a block dispatched or run as an event, the reload and the reset), the
// click glyph, the window and input, the debugger, a tag run by name, the system data, the random source and the
// sources of the "var" tag's queries. The engine gives one object of these through its services record
// (engine/CEngineServices.h).
#pragma once

#include "engine/CCaret.h"

#include <string>

namespace tavmere
{

class CGameWindow;
class CInput;
class CScriptBlock;
struct CVarSources;

class IEngineCalls
{
public:
    virtual ~IEngineCalls() = default;

    // Jump and Call report failure with true.
    virtual bool Jump(const std::string &file, const std::string &label) = 0;
    virtual bool Call(const std::string &file, const std::string &label) = 0;
    // False when the call stack is full (a call now would be refused for its depth).
    virtual bool CanCallDeeper() const = 0;
    // Why a jump or a call to the file failed, in the game's character set.
    virtual std::string MissingPlaceMessage(const std::string &file) const = 0;
    // True when the call stack was empty.
    virtual bool PopCallStack() = 0;
    virtual void SetStatus(CCaret::STATUS status) = 0;
    virtual void Halt(CCaret::STATUS status) = 0;
    virtual void DispatchTag(CScriptBlock block, bool replay) = 0;
    // True when nothing was started.
    virtual bool RunEventBlock(const CScriptBlock &block) = 0;
    virtual void ReloadScenarios() = 0;
    virtual void ResetGame() = 0;
    virtual void HideClickGlyph() = 0;

    // The window (null until there is one) and the input (null without one).
    virtual CGameWindow *GetWindow() const = 0;
    virtual CInput *GetInput() const = 0;
    virtual void ToggleFullscreen() = 0;
    virtual void OpenDebugger() = 0;
    // Runs the tag table's handler of the name on the block; false when the table has none.
    virtual bool RunTag(const char *name, CScriptBlock &block, bool replay) = 0;
    // "system.dat", written whether or not a value changed.
    virtual void SaveSystemData() = 0;
    // A game save of the file's name (as "save" writes it), and its load; the load reports failure with true, and a
    // load that did not begin for a reason the player need not hear puts it into quiet.
    virtual void SaveGame(const std::string &file) = 0;
    virtual bool LoadGame(const std::string &file, std::string &quiet) = 0;
    // The next number of the engine's random source, 0 to 65535.
    virtual int GetRandom() = 0;
    // What the "var" tag's engine-state, screen and font queries read, from the parts of the engine attached.
    virtual void CollectVarSources(CVarSources &sources) = 0;
};

} // namespace tavmere
