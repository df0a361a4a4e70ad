// The engine's tag table: the vocabulary's names entered with their handlers (the engine's own operations, and each
// family's on a context of its own), and the warning about parameters a built-in tag does not read.
#include "engine/CTavmere.h"

#include "engine/TagParameters.h"
#include "tags/TagVocabulary.h"

#include <algorithm>

namespace tavmere
{

void CTavmere::RegisterTags()
{
    for (const CTagRow &row : GetEngineTagRows())
    {
        if (row.handler == nullptr)
        {
            continue;
        }
        for (const char *name : row.names)
        {
            m_tagTable.emplace(name, [this, handler = row.handler](CScriptBlock &block, bool replay) {
                (this->*handler)(block, replay);
            });
        }
    }
    // Each family's handlers run on the context it makes for this engine, kept as long as the table.
    m_tagFamilies = std::make_unique<CTagFamilyRun>();
    for (const CTagFamily &family : GetTagFamilies())
    {
        std::unique_ptr<CTagFamilyContext> context = family.newContext(*this);
        for (const CTagFamilyRow &row : family.rows())
        {
            for (const char *name : row.names)
            {
                m_tagTable.emplace(name, [context = context.get(), handler = row.handler](
                                             CScriptBlock &block, bool replay) { handler(*context, block, replay); });
            }
        }
        m_tagFamilies->contexts.push_back(std::move(context));
    }
}

void CTavmere::WarnOfUnreadParameters(const CScriptBlock &block)
{
    // Blocks built by the engine, by Lua or by "tag" have no line of the author's to point at.
    if (block.GetLine() < 1 || block.GetAttributes().empty())
    {
        return;
    }
    // Every block of the game passes here: the usual block, whose parameters its tag reads, costs a lookup each.
    const CTagParameters *reads = CTagParameters::Find(block.GetTagName());
    if (reads == nullptr || std::all_of(block.GetAttributes().begin(), block.GetAttributes().end(),
                                        [reads](const auto &parameter) { return reads->Reads(parameter.first); }))
    {
        return;
    }
    const std::vector<CUnreadParameter> unread =
        FindUnreadParameters(block.GetTagName(), block.GetAttributes(),
                             [this](const std::string &name) { return m_tagTable.count(name) != 0; });
    for (const CUnreadParameter &parameter : unread)
    {
        WarnAtPlace(PlaceOf(block), parameter.key, "parameter", "%s", parameter.told.c_str());
    }
}

} // namespace tavmere
