// The Lua tags' handlers and their rows of the tag vocabulary.
#include "tags/CLuaTags.h"

#include "script/CScriptBlock.h"

#include <string>

namespace tavmere
{

namespace
{

// A row's handler: a handler object on the family's context for the one tag.
template <void (CLuaTags::*handler)(CScriptBlock &, bool)>
constexpr auto Run = &RunFamilyTag<CLuaTags, ILuaTagContext, handler>;

} // namespace

const std::vector<CTagFamilyRow> &CLuaTags::GetRows()
{
    static const std::vector<CTagFamilyRow> rows = {
        {{"calllua"}, "TagCalllua", Run<&CLuaTags::TagCalllua>, "function *"},
        {{"lua"}, "TagLua", Run<&CLuaTags::TagLua>, "*"},
    };
    return rows;
}

void CLuaTags::TagCalllua(CScriptBlock &block, bool /*replay*/)
{
    // Every parameter, "function" too, goes into the function's table.
    const std::string &function = block.GetAttribute("function");
    const CPlace place = m_context.GetMistakes().TagPlaceOf(block).WithTag(std::string());
    const std::string where = m_context.Where(place);
    m_context.CallFunction(function, block.GetAttributes(), place, where,
                           where + " [calllua function=\"" + function + "\"]");
}

void CLuaTags::TagLua(CScriptBlock & /*block*/, bool /*replay*/)
{
    // The chunk between [lua] and [/lua] ran when its file was loaded.
}

} // namespace tavmere
