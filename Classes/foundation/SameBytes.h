// Equality of short byte strings (names, keys, short values) without a call: the engine's hot paths compare a few
// bytes at a time, where a call to memcmp would cost more than the comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace tavmere
{

inline bool SameBytes(const char *x, const char *y, size_t size)
{
    if (size >= 8)
    {
        uint64_t a = 0;
        uint64_t b = 0;
        for (size_t at = 0; at + 8 <= size; at += 8)
        {
            std::memcpy(&a, x + at, 8);
            std::memcpy(&b, y + at, 8);
            if (a != b)
                return false;
        }
        // The last eight bytes, overlapping those already compared.
        std::memcpy(&a, x + size - 8, 8);
        std::memcpy(&b, y + size - 8, 8);
        return a == b;
    }
    if (size >= 4)
    {
        uint32_t a = 0;
        uint32_t b = 0;
        uint32_t c = 0;
        uint32_t d = 0;
        std::memcpy(&a, x, 4);
        std::memcpy(&b, y, 4);
        std::memcpy(&c, x + size - 4, 4);
        std::memcpy(&d, y + size - 4, 4);
        return a == b && c == d;
    }
    for (size_t i = 0; i < size; ++i)
    {
        if (x[i] != y[i])
            return false;
    }
    return true;
}

inline bool SameBytes(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && SameBytes(a.data(), b.data(), a.size());
}

} // namespace tavmere
