// The Lua tags: "calllua" calls a Lua function with the tag's parameters; a "lua" block's chunk ran when its file
// was read, so the block does nothing when the caret reaches it. Neither records for replay. They see the engine
// through ILuaTagContext.
#pragma once

#include "engine/TagFamily.h"
#include "tags/ILuaTagContext.h"

#include <memory>
#include <vector>

namespace tavmere
{

struct CEngineServices;
class CScriptBlock;

// A handler object lives for one tag: the Lua state is the engine's.
class CLuaTags
{
public:
    explicit CLuaTags(ILuaTagContext &context) : m_context(context) {}

    // The family's rows of the tag vocabulary, and its context on a running engine (CLuaTagContext.cpp, beside it).
    static const std::vector<CTagFamilyRow> &GetRows();
    static std::unique_ptr<CTagFamilyContext> NewContext(const CEngineServices &services);

    void TagCalllua(CScriptBlock &block, bool replay);
    void TagLua(CScriptBlock &block, bool replay);

private:
    ILuaTagContext &m_context;
};

} // namespace tavmere
