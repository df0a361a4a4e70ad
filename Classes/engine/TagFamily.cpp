// Entering the families' names in a tag table, each handler bound to its family's context.
#include "engine/TagFamily.h"

namespace tavmere
{

// Families are entered in list order, and rows in their family's order, so the first claimant of a
// name keeps it.
std::vector<CTagClaimRefused>
EnterTagFamilies(const std::vector<CTagFamily> &families,
                 const std::function<std::unique_ptr<CTagFamilyContext>(const CTagFamily &)> &newContext,
                 CTagTable &table, CTagFamilyRun &run)
{
    std::vector<CTagClaimRefused> refused;
    // Who claimed each name, for the line about a second claim.
    std::unordered_map<std::string, const char *> claimedBy;
    // claimedBy covers only this call, and table.emplace never overwrites a name the table already
    // held.
    for (const CTagFamily &family : families)
    {
        std::unique_ptr<CTagFamilyContext> context = newContext(family);
        for (const CTagFamilyRow &row : family.rows())
        {
            for (const char *name : row.names)
            {
                // emplace inserts only when the name is new. On a repeat, claim.first is the entry
                // of the family that kept the name. A repeat inside one family is refused too,
                // with both names the same.
                auto claim = claimedBy.emplace(name, family.name);
                if (!claim.second)
                {
                    refused.push_back({name, claim.first->second, family.name});
                    continue;
                }
                // The lambda holds a raw pointer to the context. Moving the unique_ptr into run
                // leaves the object in place, so handlers stay valid while run holds it.
                table.emplace(name, [context = context.get(), handler = row.handler](CScriptBlock &block, bool replay) {
                    handler(*context, block, replay);
                });
            }
        }
        run.contexts.push_back(std::move(context));
    }
    return refused;
}

std::string TagClaimRefusedLine(const CTagClaimRefused &claim)
{
    return std::string("the tag \"") + claim.tagName + "\" is claimed by the " + claim.keptBy +
           " family and again by the " + claim.refusedBy + " family: the " + claim.keptBy +
           " family's handler runs it, the " + claim.refusedBy + " family's is left out";
}

} // namespace tavmere
