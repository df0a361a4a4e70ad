// The block-structure tags' context on a running engine (the engine side of the family): its caret, its scenario
// store's files and its list of macro files, all by reference.
#include "engine/CEngineServices.h"
#include "engine/CScenarioStore.h"
#include "tags/CBlockTags.h"

namespace tavmere
{

std::unique_ptr<CTagFamilyContext> CBlockTags::NewContext(const CEngineServices &services)
{
    return std::make_unique<IBlockTagContext>(services.mistakes, services.caret, services.scenarioStore.GetFiles(),
                                              services.scenarioStore.GetMacroFiles(), CScenarioStore::MACRO_FILE_LIMIT);
}

} // namespace tavmere
