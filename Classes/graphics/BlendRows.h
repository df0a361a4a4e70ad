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

// The source columns of one destination column of bilinear scaling: x0, x1 and the weights of x0 (256 - wx) and
// x1 (wx), each repeated for the four channels.
struct BilinearColumn
{
    int32_t x0;
    int32_t x1;
    uint16_t weights[8];
};

// One destination row of bilinear scaling: n pixels from the source rows row0 and row1, wy the weight of row1.
using SampleRowFunction = void (*)(uint8_t *out, const uint8_t *row0, const uint8_t *row1, int n,
                                   const BilinearColumn *columns, int wy);

void SampleBilinearRowScalar(uint8_t *out, const uint8_t *row0, const uint8_t *row1, int n,
                             const BilinearColumn *columns, int wy);
void SampleBilinearRowSse2(uint8_t *out, const uint8_t *row0, const uint8_t *row1, int n, const BilinearColumn *columns,
                           int wy);

extern const RowTable g_scalarRows;
extern const RowTable g_sse2Rows;
extern const RowTable g_avx2Rows;

} // namespace blend
} // namespace tavmere
