// The backlog tags: whether pages are written and keep their fonts, whether the player may open the backlog, its
// message layer, indicator and the layers it hides, and the backlog as a scrollable column in the layer tree with its
// geometry read into variables. They see the engine through IBacklogTagContext.
#pragma once

#include "engine/TagFamily.h"
#include "tags/IBacklogTagContext.h"

#include <memory>
#include <vector>

namespace tavmere
{

struct CEngineServices;
class CScriptBlock;

// A handler object lives for one tag: all the state is the engine's backlog settings, its backlog and the save's
// records.
class CBacklogTags
{
public:
    explicit CBacklogTags(IBacklogTagContext &context) : m_context(context) {}

    // The family's rows of the tag vocabulary, and its context on a running engine (CBacklogTagContext.cpp, beside it).
    static const std::vector<CTagFamilyRow> &GetRows();
    static std::unique_ptr<CTagFamilyContext> NewContext(const CEngineServices &services);

    void TagBacklog(CScriptBlock &block, bool replay);
    void TagBackloglayer(CScriptBlock &block, bool replay);
    void TagWritebacklog(CScriptBlock &block, bool replay);

private:
    IBacklogTagContext &m_context;
};

} // namespace tavmere
