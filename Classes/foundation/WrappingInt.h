// Int arithmetic that wraps on 32 bits like the original platform's. Rectangle edges and sizes come from
// scripts and layer data, so extreme values must wrap instead of overflowing into undefined behaviour; and
// floats computed from such values become ints only inside the int range.
#pragma once

#include <cmath>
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

// A float's integral part (the caller floors or rounds first as it needs); beyond the int range the nearer
// end of it, and NaN gives 0.
inline int SaturatingFloatToInt(float value)
{
    if (std::isnan(value))
    {
        return 0;
    }
    // 2^31 is the first float above the int range; every float below it converts exactly.
    if (value >= 2147483648.0f)
    {
        return INT32_MAX;
    }
    if (value <= -2147483648.0f)
    {
        return INT32_MIN;
    }
    return static_cast<int>(value);
}

} // namespace tavmere
