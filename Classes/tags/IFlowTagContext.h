// What the flow tags see of the engine besides its one object for telling mistakes: the engine's own operations
// (IEngineCalls): the caret's moves (jump, call, return), the status, halts, the dispatch of a block, the reload of
// the scenarios and the reset of the game. All of it stays the engine's: the tags only call it.
#pragma once

#include "engine/IEngineCalls.h"
#include "engine/ITagMistakes.h"
#include "engine/TagFamily.h"

namespace tavmere
{

class IFlowTagContext : public CTagFamilyContext
{
public:
    // Both live as long as the context.
    IFlowTagContext(ITagMistakes &mistakes, IEngineCalls &engine) : m_mistakes(mistakes), m_engine(engine) {}

    ITagMistakes &GetMistakes() const { return m_mistakes; }
    IEngineCalls &GetEngine() const { return m_engine; }

private:
    ITagMistakes &m_mistakes;
    IEngineCalls &m_engine;
};

} // namespace tavmere
