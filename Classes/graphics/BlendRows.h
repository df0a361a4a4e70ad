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

// The source columns of one destination column of bilinear scaling: the pixels x0 and x1 and their weights
// (256 - wx, wx), repeated as pairs for the four channels. x1 is x0 + 1 whenever the source is at least two pixels
// wide (a column on the right edge reads x0 = width - 2 with the whole weight on x1, which gives the same bytes), so
// vector code can load both pixels with one 8-byte read.
struct BilinearColumn
{
    int32_t x0;
    int32_t x1;
    uint16_t weights[8];
};

// Eight adjacent destination columns whose source pixels lie close together, for vector code that reads them as
// one or two windows of eight pixels instead of column by column. Column k reads pixels base + offsets[k] and the
// one after it; weights[k] is its wx in both 16-bit halves. span is offsets' largest value, or -1 where the
// windows would reach past the source row (those columns are read one by one).
struct BilinearGroup
{
    int32_t base;
    int32_t span;
    int32_t offsets[8];
    uint32_t weights[8];
};

// One source row sampled at n columns: each channel x0 + ((x1 - x0) * wx >> 8). groups describe the columns
// 8g..8g+7 for every whole group of eight; row code that does not need them ignores them.
using HorizontalFunction = void (*)(uint8_t *out, const uint8_t *row, int n, const BilinearColumn *columns,
                                    const BilinearGroup *groups);
// Two horizontally sampled rows mixed: each byte top + ((bottom - top) * wy >> 8), over n pixels.
using VerticalFunction = void (*)(uint8_t *out, const uint8_t *top, const uint8_t *bottom, int n, int wy);

struct RowTable
{
    RowFunction rows[KERNEL_COUNT];
    // Both assume adjacent columns (x1 = x0 + 1); a one-pixel-wide source goes through the scalar code.
    HorizontalFunction horizontal;
    VerticalFunction vertical;
};

void BilinearHorizontalScalar(uint8_t *out, const uint8_t *row, int n, const BilinearColumn *columns);
void BilinearVerticalScalar(uint8_t *out, const uint8_t *top, const uint8_t *bottom, int n, int wy);

extern const RowTable g_scalarRows;
extern const RowTable g_sse2Rows;
extern const RowTable g_avx2Rows;

} // namespace blend
} // namespace tavmere
