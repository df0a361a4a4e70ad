// The flow tags' context on a running engine (the engine side of the family): the engine's own operations, by
// reference.
#include "engine/CEngineServices.h"
#include "tags/CFlowTags.h"

namespace tavmere
{

std::unique_ptr<CTagFamilyContext> CFlowTags::NewContext(const CEngineServices &services)
{
    return std::make_unique<IFlowTagContext>(services.mistakes, services.engineCalls);
}

} // namespace tavmere
