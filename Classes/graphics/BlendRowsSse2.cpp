// The blit kernels' row code on SSE2, which every x86-64 processor has. Elsewhere the table is the scalar one.
#include "graphics/BlendRows.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace tavmere
{
namespace blend
{
namespace
{

struct Sse2
{
    using V = __m128i;
    static constexpr int kPixels = 4;

    static V Load(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    static void Store(uint8_t *p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
    static V Zero() { return _mm_setzero_si128(); }
    static V Lo(V v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
    static V Hi(V v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
    static V Pack(V lo, V hi) { return _mm_packus_epi16(lo, hi); }
    static V Mul(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V Add(V a, V b) { return _mm_add_epi16(a, b); }
    static V Sub(V a, V b) { return _mm_sub_epi16(a, b); }
    static V Shr8(V a) { return _mm_srli_epi16(a, 8); }
    // A hint only: the address may lie past the rows (worked out as a number, never as a pointer out of range).
    static void Prefetch(const uint8_t *p, int ahead)
    {
        _mm_prefetch(reinterpret_cast<const char *>(reinterpret_cast<uintptr_t>(p) + uintptr_t(ahead)), _MM_HINT_T0);
    }
    static V Shl8(V a) { return _mm_slli_epi16(a, 8); }
    static V Shr24x32(V a) { return _mm_srli_epi32(a, 24); }
    static V Shl16x32(V a) { return _mm_slli_epi32(a, 16); }
    // No bit of mask is set in v.
    static bool NoneSet(V v, V mask) { return AllZero(_mm_and_si128(v, mask)); }
    static V And(V a, V b) { return _mm_and_si128(a, b); }
    static V Or(V a, V b) { return _mm_or_si128(a, b); }
    static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
    static V CmpEq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
    static V Set16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static V Set32(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    static V Set4x16(int b, int g, int r, int a)
    {
        return _mm_set_epi16(short(a), short(r), short(g), short(b), short(a), short(r), short(g), short(b));
    }
    static V AlphaBroadcast(V v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); }
    static bool AllZero(V v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF; }
    // Every bit of mask is set in v.
    static bool AllSet(V v, V mask)
    {
        return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, mask), mask)) == 0xFFFF;
    }
    static V SubsU8(V a, V b) { return _mm_subs_epu8(a, b); }
    static V CmpEq8(V a, V b) { return _mm_cmpeq_epi8(a, b); }
    static V Add8(V a, V b) { return _mm_add_epi8(a, b); }
};

#include "graphics/BlendRowsSimd.inc"

// Two columns per step. Each column's pixels x0 and x1 are one 8-byte read; their channels are interleaved
// (x0.b, x1.b, x0.g, x1.g, ...) so that one multiply-add per channel gives x0 * (256 - wx) + x1 * wx, whose >> 8
// equals x0 + ((x1 - x0) * wx >> 8).
void Horizontal(uint8_t *out, const uint8_t *row, int n, const BilinearColumn *columns, const BilinearGroup *)
{
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        const BilinearColumn &c0 = columns[i];
        const BilinearColumn &c1 = columns[i + 1];
        const __m128i q = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + c0.x0 * 4)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + c1.x0 * 4)));
        const __m128i left = _mm_shuffle_epi32(q, _MM_SHUFFLE(3, 1, 2, 0));  // x0 of both columns low
        const __m128i right = _mm_shuffle_epi32(q, _MM_SHUFFLE(2, 0, 3, 1)); // x1 of both columns low
        const __m128i pairs = _mm_unpacklo_epi8(left, right);
        __m128i r0 = _mm_madd_epi16(_mm_unpacklo_epi8(pairs, zero),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(c0.weights)));
        __m128i r1 = _mm_madd_epi16(_mm_unpackhi_epi8(pairs, zero),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(c1.weights)));
        r0 = _mm_srli_epi32(r0, 8);
        r1 = _mm_srli_epi32(r1, 8);
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(r0, r1), zero);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + size_t(i) * 4), packed);
    }
    if (i < n)
    {
        BilinearHorizontalScalar(out + size_t(i) * 4, row, n - i, columns + i);
    }
}

} // namespace

const RowTable g_sse2Rows = MakeTable<Sse2>(Horizontal);

} // namespace blend
} // namespace tavmere

#else

namespace tavmere
{
namespace blend
{
const RowTable g_sse2Rows = g_scalarRows;
} // namespace blend
} // namespace tavmere

#endif
