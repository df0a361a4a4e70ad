// Limits of the stacks that scripts grow by pushing without popping (font stacks, the message-layer stack): a
// game that never pops would otherwise make every save larger than the last.
#pragma once

#include <cstddef>
#include <deque>

namespace tavmere
{

// Entries a font stack or the message-layer stack keeps; far beyond any nesting a game writes on purpose.
constexpr size_t TEXT_STACK_LIMIT = 256;

// Drops the oldest entries beyond the limit, keeping the bottom keep entries (a font stack's base look, which
// "/font" never removes). The number dropped.
template <class T> size_t DropOldest(std::deque<T> &stack, size_t limit, size_t keep)
{
    size_t dropped = 0;
    while (stack.size() > limit && stack.size() > keep)
    {
        stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(keep));
        ++dropped;
    }
    return dropped;
}

} // namespace tavmere
