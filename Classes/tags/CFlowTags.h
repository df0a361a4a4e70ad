// The flow tags: jumps, calls and returns, the end of the game, stops and click waits, a tag built from a comma list,
// the reload of every scenario and the reset of the game. None of them records for replay. They see the engine
// through IFlowTagContext.
#pragma once

#include "engine/TagFamily.h"
#include "tags/IFlowTagContext.h"

#include <memory>
#include <vector>

namespace tavmere
{

struct CEngineServices;
class CScriptBlock;

// A handler object lives for one tag: the caret, the call stack and the status are the engine's.
class CFlowTags
{
public:
    explicit CFlowTags(IFlowTagContext &context) : m_context(context) {}

    // The family's rows of the tag vocabulary, and its context on a running engine (CFlowTagContext.cpp, beside it).
    static const std::vector<CTagFamilyRow> &GetRows();
    static std::unique_ptr<CTagFamilyContext> NewContext(const CEngineServices &services);

    void TagTag(CScriptBlock &block, bool replay);
    void TagStop(CScriptBlock &block, bool replay);
    void TagJump(CScriptBlock &block, bool replay);
    void TagCall(CScriptBlock &block, bool replay);
    void TagReturn(CScriptBlock &block, bool replay);
    void TagExit(CScriptBlock &block, bool replay);
    void TagDebugreload(CScriptBlock &block, bool replay);
    void TagAt(CScriptBlock &block, bool replay);
    void TagReset(CScriptBlock &block, bool replay);

private:
    // A jump or a call to the block's place; a missing place told at the tag.
    void GoTo(const CScriptBlock &block, bool call);

    IFlowTagContext &m_context;
};

} // namespace tavmere
