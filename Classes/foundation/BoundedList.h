// Append-only lists that a scenario can grow without end in a loop (the layer records of "seton"/"delon",
// "anime add", "lyedit" and endless "lytween", the font stacks, the message-layer stack, the records of a page that
// never ends, the text tween lists) are kept bounded, so that a save never grows past what a load reads: past the
// limit the oldest entry goes, with a level-3 notice naming the list.
#pragma once

#include "foundation/Log.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

namespace tavmere
{

// Entries one layer id may record. A real game records a few per layer; a long animation a few hundred frames.
constexpr size_t LAYER_RECORD_LIMIT = 1024;
// Entries of a font stack ("font"/"/font") or of the message-layer stack ("chgmsg"/"/chgmsg") of one layer.
constexpr size_t STACK_LIMIT = 256;
// Records of one page of one message layer. A page holds a few hundred characters and the tags between them; only
// a scenario that loops on a page without printing (or that never fills it) comes near this.
constexpr size_t MESSAGE_RECORD_LIMIT = 4096;
// Descriptions in one text tween list ("scetween mode=add"). A page effect combines a handful.
constexpr size_t TWEEN_LIST_LIMIT = 256;
// Message layers a game may make ("chgmsg" with new names). Games use a few; each costs a text layer and its
// saved settings.
constexpr size_t MESSAGE_LAYER_LIMIT = 1024;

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

// As AppendBounded, but what is dropped is the oldest entry before the new one for which droppable(entry) holds;
// when no such entry is left the list stays longer (its owner bounds how often that can happen, for example by
// allowing only a few kinds of entry). Returns the number of entries dropped, with the notice as AppendBounded
// unless what is null (the caller then writes its own).
template <class List, class Value, class Droppable>
size_t AppendBoundedWhere(List &list, Value &&value, size_t limit, const char *what, Droppable droppable)
{
    list.push_back(std::forward<Value>(value));
    size_t dropped = 0;
    auto from = list.begin();
    while (list.size() > limit)
    {
        auto last = std::prev(list.end());
        from = std::find_if(from, last, droppable);
        if (from == last)
        {
            break;
        }
        from = list.erase(from);
        ++dropped;
    }
    if (dropped != 0 && what != nullptr)
    {
        Log(LOG_TRACE, "%s: more than %zu entries, the oldest dropped", what, limit);
    }
    return dropped;
}

} // namespace tavmere
