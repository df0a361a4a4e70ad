// Int arithmetic that wraps on 32 bits like the original platform's. Rectangle edges and sizes come from
// scripts and layer data, so extreme values must wrap instead of overflowing into undefined behaviour; and
// floats and 64-bit sums computed from such values become ints only inside the int range.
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

// A float's or double's integral part, truncated toward zero (the caller floors or rounds first as it needs);
// beyond the int range the nearer end of it, and NaN gives 0.
inline int SaturatingFloatToInt(double value)
{
    if (std::isnan(value))
    {
        return 0;
    }
    // 2^31 is the first value above the int range; everything below it truncates into the range.
    if (value >= 2147483648.0)
    {
        return INT32_MAX;
    }
    if (value <= -2147483648.0)
    {
        return INT32_MIN;
    }
    return static_cast<int>(value);
}

// A 64-bit value held at the ends of the int range.
inline int ClampToInt(int64_t value)
{
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int>(value);
}

} // namespace tavmere
