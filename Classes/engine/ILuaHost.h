// What the Lua bridge (CLua) asks of the engine it serves: the methods of the Lua class "CLua" reach the engine's
// log, its random source, its tags and hooks through these calls, and the caret, the call stack, the variables and
// the input as the engine's own objects. Made on the engine side (engine/CTavmereLua.cpp).
#pragma once

#include "engine/CMistake.h"
#include "script/CScenarioBlocks.h"
#include "script/CScriptBlock.h"

#include <cstdint>
#include <deque>
#include <string>

namespace tavmere
{

class CCaret;
class CInput;
class CTavmereVariables;

class ILuaHost
{
public:
    virtual ~ILuaHost() = default;

    // A fixed UTF-8 message in the game's character set.
    virtual std::string GameText(const char *utf8) const = 0;
    // A line of the engine's log at its level (already put together: Lua's text is never a format).
    virtual void Log(int level, const std::string &line) = 0;
    // A warning about a place, written once (CEngineLog::WarnAtPlace).
    virtual void WarnAtPlace(const CPlace &place, const std::string &what, const char *kind,
                             const std::string &message) = 0;
    // For an error line of the running tag that says the file of the name was not found: where it was looked for,
    // or "" (FileNotes.h).
    virtual std::string MissingFileNote(const std::string &name) const = 0;
    // The next number of the engine's random source, 0 to 65535.
    virtual int GetRandom() = 0;
    // The Lua code running now has run that long without returning.
    virtual void TellSlowCall(uint64_t milliseconds) = 0;

    // A tag that Lua code made, run now as a tag of the scenario is; or put at the end of the caret's queue, to run
    // when no Lua code runs, place being where the code that queued it stands ("" when not known).
    virtual void DispatchTag(CScriptBlock &&block) = 0;
    virtual void QueueTag(CScriptBlock &&block, const std::string &place) = 0;
    // A line about a tag that Lua code made and that is not run, told as the tag's own lines are (at the tag, with
    // the parameters shown).
    virtual void LogAtTag(int level, const CScriptBlock &block, CShownParameters shown, const std::string &line) = 0;
    // Sets the Lua hook of the event that the script names ("onEnterFrame", ...); another name sets nothing.
    virtual void SetHook(const std::string &event, const std::string &function) = 0;

    // The engine's objects the methods read and change directly: the scenario position (changed without any of the
    // side effects of the engine's own changes), the call stack, a stored scenario file (read again when it was
    // released; null when it cannot be had), the variables (a load replaces them) and the input (null without one).
    virtual CCaret &GetCaret() = 0;
    virtual const std::deque<CCaret> &GetCallStack() = 0;
    virtual const CScenarioBlocks *FindScenario(const std::string &name) = 0;
    virtual CTavmereVariables &GetVariables() = 0;
    virtual CInput *GetInput() = 0;
};

} // namespace tavmere
