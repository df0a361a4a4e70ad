// What the flow tags see of the engine besides its one object for telling mistakes: the caret's moves (jump, call,
// return), the status, the dispatch of a block, the reload of the scenarios and the reset of the game. All of it
// stays the engine's: the context only calls it.
#pragma once

#include "engine/CCaret.h"
#include "engine/ITagMistakes.h"
#include "engine/TagFamily.h"

#include <string>

namespace tavmere
{

class CScriptBlock;

class IFlowTagContext : public CTagFamilyContext
{
public:
    explicit IFlowTagContext(ITagMistakes &mistakes) : m_mistakes(mistakes) {}

    ITagMistakes &GetMistakes() const { return m_mistakes; }

    // The caret moves to the label of the file (an empty file: the current one; an empty label: its first block),
    // or is pushed on the call stack first. True when the file or the label is missing, for the tag to tell; a call
    // refused because the call stack is full has told so itself and gives false.
    virtual bool Jump(const std::string &file, const std::string &label) = 0;
    virtual bool Call(const std::string &file, const std::string &label) = 0;
    // Why a jump or a call to the file failed, in the game's character set.
    virtual std::string MissingPlaceMessage(const std::string &file) const = 0;
    // Back to the caret on top of the call stack; true when the stack was empty.
    virtual bool Return() = 0;
    virtual void SetStatus(CCaret::STATUS status) = 0;
    // The scenario halts at a stop (STATUS::STOP) or a click wait (STATUS::CLICK_WAIT): the text printed so far
    // appears first, and a stop ends automode when automode stops at stops.
    virtual void Halt(CCaret::STATUS status) = 0;
    // Runs a block as the scenario's own.
    virtual void Dispatch(CScriptBlock block, bool replay) = 0;
    // Every stored scenario read again, and the player told so.
    virtual void ReloadScenarios() = 0;
    // The game starts again from its boot scenario, fading in.
    virtual void Reset() = 0;

private:
    ITagMistakes &m_mistakes;
};

} // namespace tavmere
