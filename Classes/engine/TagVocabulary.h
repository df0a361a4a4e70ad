// The tag vocabulary: every tag name with the handler that runs it and the parameters that handler reads, and the
// list of the families of handlers in classes of their own. Names are compared exactly (all lower case); names that
// share a row share the handler, which tells them apart by the block's name where it must.
#pragma once

#include "engine/TagFamily.h"

#include <vector>

namespace tavmere
{

class CScriptBlock;

// One row of the vocabulary: the names that share a handler, the handler's name and the parameters it reads
// (TagParameters.h reads that column), and the family's handler run on that family's context. The parameters are
// in the form CTagParameters::Parse reads: names, "key#" for key0, key1 ..., "<font>", "<layer>" and "<event>" for
// the font keys, the display properties and an event block's parameters, "=tag" for all of another tag's, "*" for
// any. The tag reference (docs/tags.md) documents exactly these, and a test holds the two together.
struct CTagRow
{
    std::vector<const char *> names;
    const char *handlerName;
    const char *parameters;
    void (*handler)(CTagFamilyContext &, CScriptBlock &, bool) = nullptr;

    bool HasHandler() const { return handler != nullptr; }
};

// The families, in the order of their rows in the vocabulary.
const std::vector<CTagFamily> &GetTagFamilies();
// The whole vocabulary: each family's rows.
const std::vector<CTagRow> &GetTagVocabulary();

} // namespace tavmere
