// The families of tag handlers that live in classes of their own (Classes/tags/) and see the engine only through
// a context of their own: a family's rows of the tag vocabulary, which the family gives beside its handlers.
#pragma once

#include <vector>

namespace tavmere
{

class CScriptBlock;
class ISoundTagContext;

// One row: the names that share a handler, the handler's name, the handler run on the family's context, and the
// parameters it reads (in the vocabulary's form).
template <class TContext> struct TTagFamilyRow
{
    std::vector<const char *> names;
    const char *handlerName;
    void (*handler)(TContext &context, CScriptBlock &block, bool replay);
    const char *parameters;
};

// The sound tags: music, effects and voices (CSoundTags).
using CSoundTagRow = TTagFamilyRow<ISoundTagContext>;
const std::vector<CSoundTagRow> &GetSoundTagRows();

} // namespace tavmere
