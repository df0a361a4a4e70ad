// Int arithmetic that wraps on 32 bits like the original platform's. Rectangle edges and sizes come from
// scripts and layer data, so extreme values must wrap instead of overflowing into undefined behaviour.
#pragma once

#include <cstdint>

namespace tavmere
{

inline int WrapAdd(int a, int b)
{
    return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int WrapSub(int a, int b)
{
    return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

} // namespace tavmere
