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
};

#include "graphics/BlendRowsSimd.inc"

} // namespace

const RowTable g_sse2Rows = MakeTable<Sse2>();

// Each channel's a + floor((b - a) * w / 256) is computed as (a * (256 - w) + b * w) >> 8, the same value in
// unsigned 16-bit lanes; one pixel per step, all four channels at once.
void SampleBilinearRowSse2(uint8_t *out, const uint8_t *row0, const uint8_t *row1, int n, const BilinearColumn *columns,
                           int wy)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i wBottom = _mm_set1_epi16(short(wy));
    const __m128i wTop = _mm_set1_epi16(short(256 - wy));
    for (int i = 0; i < n; ++i, out += 4)
    {
        const BilinearColumn &column = columns[i];
        int p00, p01, p10, p11;
        std::memcpy(&p00, row0 + column.x0 * 4, 4);
        std::memcpy(&p01, row0 + column.x1 * 4, 4);
        std::memcpy(&p10, row1 + column.x0 * 4, 4);
        std::memcpy(&p11, row1 + column.x1 * 4, 4);
        const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i *>(column.weights));
        __m128i top = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_set_epi32(0, 0, p01, p00), zero), weights);
        __m128i bottom = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_set_epi32(0, 0, p11, p10), zero), weights);
        top = _mm_srli_epi16(_mm_add_epi16(top, _mm_srli_si128(top, 8)), 8);
        bottom = _mm_srli_epi16(_mm_add_epi16(bottom, _mm_srli_si128(bottom, 8)), 8);
        const __m128i mixed =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, wTop), _mm_mullo_epi16(bottom, wBottom)), 8);
        const int pixel = _mm_cvtsi128_si32(_mm_packus_epi16(mixed, zero));
        std::memcpy(out, &pixel, 4);
    }
}

} // namespace blend
} // namespace tavmere

#else

namespace tavmere
{
namespace blend
{
const RowTable g_sse2Rows = g_scalarRows;

void SampleBilinearRowSse2(uint8_t *out, const uint8_t *row0, const uint8_t *row1, int n, const BilinearColumn *columns,
                           int wy)
{
    SampleBilinearRowScalar(out, row0, row1, n, columns, wy);
}
} // namespace blend
} // namespace tavmere

#endif
