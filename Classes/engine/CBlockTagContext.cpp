// The block-structure tags' context on a running engine (the engine side of the family): its caret, its scenario
// store and its list of macro files, all by reference.
#include "engine/CTavmere.h"
#include "tags/CBlockTags.h"

namespace tavmere
{

std::unique_ptr<CTagFamilyContext> CBlockTags::NewContext(CTavmere &engine, ITagMistakes &mistakes)
{
    return std::make_unique<IBlockTagContext>(mistakes, engine.GetCaret(), engine.GetScenarios(),
                                              engine.GetMacroFiles(), CScenarioStore::MACRO_FILE_LIMIT);
}

} // namespace tavmere
