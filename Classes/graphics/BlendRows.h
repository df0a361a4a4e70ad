// Row functions behind the blit kernels, one table per instruction set. Internal to the graphics kernels.
#pragma once

#include <cstdint>

namespace tavmere
{
namespace blend
{

enum KERNEL
{
    COPY,
    COPY_OPACITY,
    ALPHA,
    ALPHA_OPACITY,
    ADD,
    ADD_OPACITY,
    ADD_ALPHA,
    ADD_ALPHA_OPACITY,
    MULTIPLY,
    MULTIPLY_OPACITY,
    MULTIPLY_ALPHA,
    MULTIPLY_ALPHA_OPACITY,
    SCREEN,
    SCREEN_OPACITY,
    SCREEN_ALPHA,
    SCREEN_ALPHA_OPACITY,
    COLOR_KEY,
    COLOR_KEY_OPACITY,
    KERNEL_COUNT
};

// n pixels of 4 bytes from s onto d; opacity is 0..255.
using RowFunction = void (*)(uint8_t *d, const uint8_t *s, int n, int opacity, int key);

struct RowTable
{
    RowFunction rows[KERNEL_COUNT];
};

extern const RowTable g_scalarRows;
extern const RowTable g_sse2Rows;
extern const RowTable g_avx2Rows;

} // namespace blend
} // namespace tavmere
