// One tag through an engine's dispatcher, as a scenario's line would run it: the dispatch benchmarks of the tag
// families share it.
#pragma once

#include "engine/CTavmere.h"
#include "script/CScriptBlock.h"

namespace tavmere
{

inline void DispatchTagLine(CTavmere &engine, const char *name, const CScriptBlock::AttributeMap &attributes)
{
    CScriptBlock block(name, 1);
    block.SetAttributes(attributes);
    engine.DispatchTag(block, false);
}

} // namespace tavmere
