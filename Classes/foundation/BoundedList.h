// Append-only lists that a scenario can grow without end in a loop (the layer records of "seton"/"delon",
// "anime add" and "lyedit", the font stacks, the message-layer stack) are kept bounded, so that a save never grows
// past what a load reads: past the limit the oldest entry goes, with a level-3 notice naming the list.
#pragma once

#include "foundation/Log.h"

#include <cstddef>
#include <utility>

namespace tavmere
{

// Entries one layer id may record. A real game records a few per layer; a long animation a few hundred frames.
constexpr size_t LAYER_RECORD_LIMIT = 1024;
// Entries of a font stack ("font"/"/font") or of the message-layer stack ("chgmsg"/"/chgmsg") of one layer.
constexpr size_t STACK_LIMIT = 256;

// Appends the value to a vector or deque; while the list is longer than the limit its front (oldest) entry is
// dropped. A tag handler appends with, for example,
//   AppendBounded(records, block, LAYER_RECORD_LIMIT, "layer records of chara");
// what names the list in the notice. Returns the number of entries dropped.
template <class List, class Value> size_t AppendBounded(List &list, Value &&value, size_t limit, const char *what)
{
    list.push_back(std::forward<Value>(value));
    size_t dropped = 0;
    while (list.size() > limit)
    {
        list.erase(list.begin());
        ++dropped;
    }
    if (dropped != 0)
    {
        Log(LOG_TRACE, "%s: more than %zu entries, the oldest dropped", what, limit);
    }
    return dropped;
}

} // namespace tavmere
