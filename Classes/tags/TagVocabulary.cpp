// The tag vocabulary's rows and the list of the families. A family is entered here with one line; its rows and
// its context stay in its own files.
#include "engine/TagVocabulary.h"

#include "tags/CBacklogTags.h"
#include "tags/CBlockTags.h"
#include "tags/CEventTags.h"
#include "tags/CFlowTags.h"
#include "tags/CLayerTags.h"
#include "tags/CLuaTags.h"
#include "tags/CMessageTags.h"
#include "tags/CModeTags.h"
#include "tags/CSoundTags.h"
#include "tags/CSystemTags.h"
#include "tags/CVarTags.h"

namespace tavmere
{

const std::vector<CTagFamily> &GetTagFamilies()
{
    // One family a line.
    // clang-format off
    static const std::vector<CTagFamily> families = {
        TagFamily<CSoundTags>("sound"),
        TagFamily<CMessageTags>("message"),
        TagFamily<CModeTags>("mode"),
        TagFamily<CBacklogTags>("backlog"),
        TagFamily<CEventTags>("event"),
        TagFamily<CLayerTags>("layer"),
        TagFamily<CFlowTags>("flow"),
        TagFamily<CBlockTags>("block"),
        TagFamily<CLuaTags>("lua"),
        TagFamily<CVarTags>("var"),
        TagFamily<CSystemTags>("system"),
    };
    // clang-format on
    return families;
}

const std::vector<CTagRow> &GetTagVocabulary()
{
    static const std::vector<CTagRow> rows = [] {
        std::vector<CTagRow> all;
        for (const CTagFamily &family : GetTagFamilies())
        {
            for (const CTagFamilyRow &row : family.rows())
            {
                all.push_back({row.names, row.handlerName, row.parameters, row.handler});
            }
        }
        return all;
    }();
    return rows;
}

} // namespace tavmere
