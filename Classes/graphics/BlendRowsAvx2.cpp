// The blit kernels' row code on AVX2, eight pixels per register; chosen at run time when the processor has AVX2.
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
    // A hint only: the address may lie past the rows (worked out as a number, never as a pointer out of range).
    static void Prefetch(const uint8_t *p, int ahead)
    {
        _mm_prefetch(reinterpret_cast<const char *>(reinterpret_cast<uintptr_t>(p) + uintptr_t(ahead)), _MM_HINT_T0);
    }
    static V Shl8(V a) { return _mm256_slli_epi16(a, 8); }
    static V Shr24x32(V a) { return _mm256_srli_epi32(a, 24); }
    static V Shl16x32(V a) { return _mm256_slli_epi32(a, 16); }
    // No bit of mask is set in v.
    static bool NoneSet(V v, V mask) { return _mm256_testz_si256(v, mask) != 0; }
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
    static bool AllZero(V v) { return _mm256_testz_si256(v, v) != 0; }
    // Every bit of mask is set in v.
    static bool AllSet(V v, V mask) { return _mm256_testc_si256(v, mask) != 0; }
    static V SubsU8(V a, V b) { return _mm256_subs_epu8(a, b); }
    static V CmpEq8(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
    static V Add8(V a, V b) { return _mm256_add_epi8(a, b); }
};

#include "graphics/BlendRowsSimd.inc"

inline __m128i LoadPair(const uint8_t *row, const BilinearColumn &column)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + column.x0 * 4));
}

inline __m128i LoadWeights(const BilinearColumn &column)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(column.weights));
}

// Four columns per step, as the SSE2 code does two: columns 0 and 1 in the low 128-bit half, 2 and 3 in the high
// one (the unpack and pack instructions work within halves).
void HorizontalColumns(uint8_t *out, const uint8_t *row, int n, const BilinearColumn *columns)
{
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const BilinearColumn *c = columns + i;
        const __m128i q01 = _mm_unpacklo_epi64(LoadPair(row, c[0]), LoadPair(row, c[1]));
        const __m128i q23 = _mm_unpacklo_epi64(LoadPair(row, c[2]), LoadPair(row, c[3]));
        const __m256i q = _mm256_inserti128_si256(_mm256_castsi128_si256(q01), q23, 1);
        const __m256i left = _mm256_shuffle_epi32(q, _MM_SHUFFLE(3, 1, 2, 0));
        const __m256i right = _mm256_shuffle_epi32(q, _MM_SHUFFLE(2, 0, 3, 1));
        const __m256i pairs = _mm256_unpacklo_epi8(left, right);
        const __m256i w02 = _mm256_inserti128_si256(_mm256_castsi128_si256(LoadWeights(c[0])), LoadWeights(c[2]), 1);
        const __m256i w13 = _mm256_inserti128_si256(_mm256_castsi128_si256(LoadWeights(c[1])), LoadWeights(c[3]), 1);
        const __m256i r02 = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi8(pairs, zero), w02), 8);
        const __m256i r13 = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi8(pairs, zero), w13), 8);
        const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(r02, r13), zero);
        // Pixels 0, 1 in the low 8 bytes of the low half, 2, 3 in the low 8 bytes of the high half.
        const __m256i ordered = _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + size_t(i) * 4), _mm256_castsi256_si128(ordered));
    }
    if (i < n)
    {
        BilinearHorizontalScalar(out + size_t(i) * 4, row, n - i, columns + i);
    }
}

// Eight columns per step from windows of eight source pixels: each column's pair is picked out of the windows
// with one cross-lane permute, and mixed in place (B and R, then G and A in 16-bit lanes) as the alpha rows do:
// (x0 << 8) + (x1 - x0) * wx is x0 * (256 - wx) + x1 * wx, at most 65280, so the wrapping product is exact.
void Horizontal(uint8_t *out, const uint8_t *row, int n, const BilinearColumn *columns, const BilinearGroup *groups)
{
    const __m256i low8 = _mm256_set1_epi16(0x00FF);
    const __m256i seven = _mm256_set1_epi32(7);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const BilinearGroup &g = groups[i / 8];
        if (g.span < 0)
        {
            HorizontalColumns(out + size_t(i) * 4, row, 8, columns + i);
            continue;
        }
        const uint8_t *window = row + size_t(g.base) * 4;
        Avx2::Prefetch(window, kPrefetchAhead);
        const __m256i offsets = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(g.offsets));
        __m256i p0 = _mm256_permutevar8x32_epi32(Avx2::Load(window), offsets);
        __m256i p1 = _mm256_permutevar8x32_epi32(Avx2::Load(window + 4), offsets);
        if (g.span > 7)
        {
            // Offsets 8..15 come from the next eight pixels (the permute looks only at the low three bits).
            const __m256i far = _mm256_cmpgt_epi32(offsets, seven);
            p0 = _mm256_blendv_epi8(p0, _mm256_permutevar8x32_epi32(Avx2::Load(window + 32), offsets), far);
            p1 = _mm256_blendv_epi8(p1, _mm256_permutevar8x32_epi32(Avx2::Load(window + 36), offsets), far);
        }
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(g.weights));
        const __m256i even = _mm256_add_epi16(
            _mm256_slli_epi16(p0, 8),
            _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_and_si256(p1, low8), _mm256_and_si256(p0, low8)), w));
        const __m256i odd = _mm256_add_epi16(
            _mm256_andnot_si256(low8, p0),
            _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_srli_epi16(p1, 8), _mm256_srli_epi16(p0, 8)), w));
        Avx2::Store(out + size_t(i) * 4, _mm256_or_si256(_mm256_srli_epi16(even, 8), _mm256_andnot_si256(low8, odd)));
    }
    if (i < n)
    {
        HorizontalColumns(out + size_t(i) * 4, row, n - i, columns + i);
    }
}

} // namespace

const RowTable g_avx2Rows = MakeTable<Avx2>(Horizontal);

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
