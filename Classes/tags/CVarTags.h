// The data tags: "var", which assigns a text or stores what one of its named functions computes from parameters,
// variables, the engine's state, the game's files or the operating system. It sees the engine through
// IVarTagContext.
#pragma once

#include "engine/TagFamily.h"
#include "tags/IVarTagContext.h"

#include <memory>
#include <vector>

namespace tavmere
{

struct CEngineServices;
class CScriptBlock;

// A handler object lives for one tag: all the state is the variables'.
class CVarTags
{
public:
    explicit CVarTags(IVarTagContext &context) : m_context(context) {}

    // The family's rows of the tag vocabulary, and its context on a running engine (CVarTagContext.cpp, beside it).
    static const std::vector<CTagFamilyRow> &GetRows();
    static std::unique_ptr<CTagFamilyContext> NewContext(const CEngineServices &services);

    void TagVar(CScriptBlock &block, bool replay);

private:
    IVarTagContext &m_context;
};

} // namespace tavmere
