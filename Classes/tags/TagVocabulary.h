// The tag vocabulary: every tag name with the handler that runs it and the parameters that handler reads, and the
// list of the families of handlers in classes of their own. Names are compared exactly (all lower case); names that
// share a row share the handler, which tells them apart by the block's name where it must.
#pragma once

#include "tags/TagFamily.h"

#include <vector>

namespace tavmere
{

class CScriptBlock;
class CTavmere;

// One row of the vocabulary: the names that share a handler, the handler's name and the parameters it reads
// (TagParameters.h reads that column). The handler is the engine's own operation, or a family's handler run on that
// family's context; both are null while the handler is not part of the engine, and such names are not entered in
// the table.
struct CTagRow
{
    std::vector<const char *> names;
    const char *handlerName;
    void (CTavmere::*handler)(CScriptBlock &, bool);
    const char *parameters;
    void (*familyHandler)(CTagFamilyContext &, CScriptBlock &, bool) = nullptr;

    bool HasHandler() const { return handler != nullptr || familyHandler != nullptr; }
};

// The engine's own rows: the handlers that are operations of CTavmere.
const std::vector<CTagRow> &GetEngineTagRows();
// The families, in the order their rows follow the engine's.
const std::vector<CTagFamily> &GetTagFamilies();
// The whole vocabulary: the engine's rows, then each family's.
const std::vector<CTagRow> &GetTagVocabulary();

} // namespace tavmere
