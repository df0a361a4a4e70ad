// The event handlers the engine keeps itself (a layer keeps its own): the blocks of pressed keys, of the changes
// of the engine's modes and of a change of the screen's direction. Saved with every game: the handlers write and read
// their run of a game save's fields.
#pragma once

#include "engine/CTavmereNames.h"
#include "script/CScriptBlock.h"

#include <array>
#include <map>

namespace tavmere
{

class CSerializer;

struct CEventHandlers
{
    // By key code (0 to 255).
    std::map<int, CScriptBlock> push;
    // By EVENT_BLOCK; an empty block is no handler.
    std::array<CScriptBlock, EVENT_BLOCK_COUNT> modes;
    CScriptBlock dirchg;

    // No handler left.
    void Reset() { *this = CEventHandlers(); }

    // The run of a game save's fields (CSaveFields.h): the key blocks, the mode blocks by index, the direction's
    // block. An absent field keeps its member.
    void Save(CSerializer &archive) const;
    void Load(CSerializer &archive);
};

} // namespace tavmere
