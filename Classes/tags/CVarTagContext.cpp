// The "var" tag's context on a running engine (the engine side of the family): its variables and its own
// operations, by reference.
#include "engine/CEngineServices.h"
#include "tags/CVarTags.h"

namespace tavmere
{

std::unique_ptr<CTagFamilyContext> CVarTags::NewContext(const CEngineServices &services)
{
    return std::make_unique<IVarTagContext>(services.mistakes, services.variables, services.engineCalls);
}

} // namespace tavmere
