// A family of tag handlers in a class of its own: it lists its rows of the tag vocabulary (the names, the handler
// and the parameters it reads) and makes, for a running engine, the context its handlers see the engine through.
// The engine enters every family of the list in TagVocabulary.cpp in its tag table.
#pragma once

#include "engine/ITagMistakes.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavmere
{

struct CEngineServices;
class CScriptBlock;

// What a family's handlers are run on: each family derives its own context from this.
class CTagFamilyContext
{
public:
    virtual ~CTagFamilyContext() = default;
};

// One row of a family: the names that share a handler, the handler's name, the handler run on the family's
// context, and the parameters it reads (in the vocabulary's form).
struct CTagFamilyRow
{
    std::vector<const char *> names;
    const char *handlerName;
    void (*handler)(CTagFamilyContext &context, CScriptBlock &block, bool replay);
    const char *parameters;
};

// A family as the list holds it: its rows, and its context on an engine (made once, when the engine enters the
// family's names in its table, and kept as long as that table) from the engine's services (engine/CEngineServices.h),
// which hold the engine's one object for telling mistakes. A context that needs only services is made without the
// engine's header; one that calls the engine's operations reaches the engine through the same record.
struct CTagFamily
{
    // How the line that refuses a name two families claim calls this family.
    const char *name;
    const std::vector<CTagFamilyRow> &(*rows)();
    std::unique_ptr<CTagFamilyContext> (*newContext)(const CEngineServices &services);
};

// The families on one engine: how they tell mistakes and the contexts their handlers run on, kept as long as the
// engine's tag table.
struct CTagFamilyRun
{
    std::unique_ptr<ITagMistakes> mistakes;
    std::vector<std::unique_ptr<CTagFamilyContext>> contexts;
};

// The list's entry of a family class: the class gives "static const std::vector<CTagFamilyRow> &GetRows()" and
// "static std::unique_ptr<CTagFamilyContext> NewContext(const CEngineServices &)".
template <class TFamily> constexpr CTagFamily TagFamily(const char *name)
{
    return {name, &TFamily::GetRows, &TFamily::NewContext};
}

// A tag name two families claim: the family whose row the table kept and the one it refused.
struct CTagClaimRefused
{
    const char *tagName;
    const char *keptBy;
    const char *refusedBy;
};

// The tag table: a name and the handler that runs it.
using CTagTable = std::unordered_map<std::string, std::function<void(CScriptBlock &, bool)>>;

// Makes each family's context (the engine makes it from its services) and enters the family's names in the table
// with their handlers, the contexts kept in the run. A name a family claims after another has stays the first
// one's: the refused claims are returned, so that whoever builds the table tells them.
std::vector<CTagClaimRefused>
EnterTagFamilies(const std::vector<CTagFamily> &families,
                 const std::function<std::unique_ptr<CTagFamilyContext>(const CTagFamily &)> &newContext,
                 CTagTable &table, CTagFamilyRun &run);
// The line that tells a refused claim.
std::string TagClaimRefusedLine(const CTagClaimRefused &claim);

// A row's handler: one handler object of the family on its own context, for the one tag.
template <class TFamily, class TContext, void (TFamily::*handler)(CScriptBlock &, bool)>
void RunFamilyTag(CTagFamilyContext &context, CScriptBlock &block, bool replay)
{
    TFamily tags(static_cast<TContext &>(context));
    (tags.*handler)(block, replay);
}

} // namespace tavmere
