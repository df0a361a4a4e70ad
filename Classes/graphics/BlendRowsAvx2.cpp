// The blit kernels' row code on AVX2, eight pixels at a time; chosen at run time when the processor has AVX2.
// Only functions of this file are compiled for AVX2, and all of them have internal linkage, so no AVX2 copy of a
// shared inline function can leak into the rest of the engine.
#include "graphics/BlendRows.h"

#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace tavmere
{
namespace blend
{
namespace
{

struct Avx2
{
    using V = __m256i;
    static constexpr int kPixels = 8;

    static V Load(const uint8_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
    static void Store(uint8_t *p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }
    static V Zero() { return _mm256_setzero_si256(); }
    // Unpack and pack both work within 128-bit halves, so a round trip keeps the pixel order.
    static V Lo(V v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
    static V Hi(V v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
    static V Pack(V lo, V hi) { return _mm256_packus_epi16(lo, hi); }
    static V Mul(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V Add(V a, V b) { return _mm256_add_epi16(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V Shr8(V a) { return _mm256_srli_epi16(a, 8); }
    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
    static V CmpEq32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
    static V Set16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static V Set32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static V Set4x16(int b, int g, int r, int a)
    {
        return _mm256_set_epi16(short(a), short(r), short(g), short(b), short(a), short(r), short(g), short(b),
                                short(a), short(r), short(g), short(b), short(a), short(r), short(g), short(b));
    }
    static V AlphaBroadcast(V v) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF); }
};

#include "graphics/BlendRowsSimd.inc"

} // namespace

const RowTable g_avx2Rows = MakeTable<Avx2>();

} // namespace blend
} // namespace tavmere

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

namespace tavmere
{
namespace blend
{
const RowTable g_avx2Rows = g_scalarRows;
} // namespace blend
} // namespace tavmere

#endif
