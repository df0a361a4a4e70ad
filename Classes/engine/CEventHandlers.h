// The event handlers the engine keeps itself (a layer keeps its own): the blocks of pressed keys, of the changes
// of the engine's modes and of a change of the screen's direction. Saved with every game.
#pragma once

#include "engine/CTavmereNames.h"
#include "script/CScriptBlock.h"

#include <array>
#include <map>

namespace tavmere
{

struct CEventHandlers
{
    // By key code (0 to 255).
    std::map<int, CScriptBlock> push;
    // By EVENT_BLOCK; an empty block is no handler.
    std::array<CScriptBlock, EVENT_BLOCK_COUNT> modes;
    CScriptBlock dirchg;

    // No handler left.
    void Reset() { *this = CEventHandlers(); }
};

} // namespace tavmere
