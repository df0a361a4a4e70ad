// The event tags: "lyevent" binds its own block as the handler of a layer's mouse event, removes it or switches the
// event on and off; "seton..." keeps its block as the handler of a layer's mouse event, a pressed key, the end of a
// sound or a change of the engine's modes, and "delon..." takes it away again. They see the engine through
// IEventTagContext.
#pragma once

#include "engine/TagFamily.h"
#include "tags/IEventTagContext.h"

#include <memory>
#include <vector>

namespace tavmere
{

struct CEngineServices;
class CScriptBlock;

// A handler object lives for one tag: all the state is the layers', the engine's handlers and the save's records.
class CEventTags
{
public:
    explicit CEventTags(IEventTagContext &context) : m_context(context) {}

    // The family's rows of the tag vocabulary, and its context on a running engine (CEventTagContext.cpp, beside it).
    static const std::vector<CTagFamilyRow> &GetRows();
    static std::unique_ptr<CTagFamilyContext> NewContext(const CEngineServices &services);

    void TagLyevent(CScriptBlock &block, bool replay);
    void TagSeton(CScriptBlock &block, bool replay);
    void TagDelon(CScriptBlock &block, bool replay);

private:
    IEventTagContext &m_context;
};

} // namespace tavmere
