// The software path's pixel blending: kernel frame (clipping, locking, rows), tiling and bilinear scaling.
#include "graphics/BlendKernels.h"

#include "graphics/BlendRows.h"
#include "graphics/CSurface.h"
#include "graphics/DrawBands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavmere
{

namespace
{

// __builtin_cpu_supports asks the running processor rather than the build target, so one binary
// picks AVX2 only where the machine has it; other architectures never report it.
bool CpuHasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// Picks the fastest available path: AVX2 when the CPU reports it, otherwise SSE2 when the build
// enables it, otherwise scalar code.
BLEND_PATH BestPath()
{
    if (CpuHasAvx2())
    {
        return BLEND_PATH_AVX2;
    }
#if defined(__SSE2__)
    return BLEND_PATH_SSE2;
#else
    return BLEND_PATH_SCALAR;
#endif
}

// Chosen once during static initialization; SetBlendPath can replace it later.
BLEND_PATH g_path = BestPath();

// Maps the current path to its table of row functions; any value other than AVX2 or SSE2 uses the
// scalar rows.
const blend::RowTable &CurrentRows()
{
    switch (g_path)
    {
    case BLEND_PATH_AVX2:
        return blend::g_avx2Rows;
    case BLEND_PATH_SSE2:
        return blend::g_sse2Rows;
    default:
        return blend::g_scalarRows;
    }
}

// The kernels read and write four bytes per pixel from the first line on; empty surfaces and those
// without pixel memory are skipped silently.
bool HasFourBytePixels(ISurface &s)
{
    return s.GetBytesPerPixel() == 4 && s.GetWidth() > 0 && s.GetHeight() > 0 && s.GetLine(0) != nullptr;
}

// The kernel frame: the geometry is clipped to both surfaces (a clip or offset larger than a surface never
// reaches outside its rows), then each row of the block goes through the row function. With a mask (8-bit, the
// source's size) each source row first takes the mask into its fourth byte, as a masked picture would hold it.
void Run(blend::KERNEL kernel, ISurface &dst, ISurface &src, const CBlitRect &rect, int opacity, int key,
         ISurface *mask = nullptr)
{
    if (!HasFourBytePixels(dst) || !HasFourBytePixels(src))
    {
        return;
    }
    // The mask must be an 8-bit plane of exactly the source's size, since its rows are indexed
    // with the source's coordinates.
    if (mask != nullptr && (mask->GetBytesPerPixel() != 1 || mask->GetWidth() != src.GetWidth() ||
                            mask->GetHeight() != src.GetHeight() || mask->GetLine(0) == nullptr))
    {
        return;
    }
    // The rectangle is widened to 64 bits, so offsets and cuts near the int limits cannot overflow
    // before clipping.
    int64_t sx = rect.srcX, sy = rect.srcY, dx = rect.dstX, dy = rect.dstY;
    int64_t w = rect.width, h = rect.height;
    // A negative start on either surface cuts the same number of columns from both. With srcX -3
    // and dstX 5, three columns go, giving srcX 0 and dstX 8.
    const int64_t leftCut = std::max({int64_t(0), -sx, -dx});
    const int64_t topCut = std::max({int64_t(0), -sy, -dy});
    sx += leftCut, dx += leftCut, w -= leftCut;
    sy += topCut, dy += topCut, h -= topCut;
    // The width is then held to what is left on both surfaces past the start; a start beyond
    // either edge makes it negative, and the blit is dropped.
    w = std::min({w, int64_t(src.GetWidth()) - sx, int64_t(dst.GetWidth()) - dx});
    h = std::min({h, int64_t(src.GetHeight()) - sy, int64_t(dst.GetHeight()) - dy});
    if (w <= 0 || h <= 0)
    {
        return;
    }
    // Opacity outside 0..255 is clamped rather than rejected.
    opacity = std::clamp(opacity, 0, 255);
    const blend::RowFunction row = CurrentRows().rows[kernel];

    // A 24-bit picture has no alpha: its fourth bytes are not alpha, and every pixel counts as opaque.
    const bool opaqueSource = src.GetPixelBits() == ISurface::BITS_24;
    // The surfaces stay locked while every band runs.
    dst.Lock();
    src.Lock();
    if (mask != nullptr)
    {
        mask->Lock();
    }
    // The rows dy..dy+h are split into bands. The band bounds count rows from dy, and the clipped
    // width is passed along as well.
    DrawInBands(dy, h, w, [&](int64_t first, int64_t end) {
        // Each drawing thread keeps its row of masked pixels from draw to draw.
        thread_local std::vector<uint32_t> masked;
        // The scratch row only grows, so later draws up to the same width reuse it without
        // allocating.
        if (mask != nullptr && masked.size() < size_t(w))
            masked.resize(size_t(w));
        for (int64_t i = first; i < end; ++i)
        {
            uint8_t *d = dst.GetLine(int(dy + i)) + dx * 4;
            const uint8_t *s = src.GetLine(int(sy + i)) + sx * 4;
            if (mask != nullptr)
            {
                const uint8_t *m = mask->GetLine(int(sy + i)) + sx;
                if (opaqueSource)
                {
                    // 255 x (mask + 1) / 256 is the mask byte itself.
                    for (int64_t x = 0; x < w; ++x)
                    {
                        uint32_t pixel;
                        std::memcpy(&pixel, s + 4 * x, 4);
                        masked[size_t(x)] = (pixel & 0x00ffffffu) | uint32_t(m[x]) << 24;
                    }
                }
                else
                {
                    for (int64_t x = 0; x < w; ++x)
                    {
                        uint32_t pixel;
                        std::memcpy(&pixel, s + 4 * x, 4);
                        // The mask scales the source alpha: alpha 128 under mask 255 stays 128 *
                        // 256 >> 8 = 128, and under mask 0 it becomes 0.
                        const uint32_t alpha = ((pixel >> 24) * (uint32_t(m[x]) + 1)) >> 8;
                        masked[size_t(x)] = (pixel & 0x00ffffffu) | alpha << 24;
                    }
                }
                // The row function then reads the masked copy instead of the source row.
                s = reinterpret_cast<const uint8_t *>(masked.data());
            }
            // The row function gets the clipped width, the clamped opacity and the key unchanged.
            row(d, s, int(w), opacity, key);
        }
    });
    if (mask != nullptr)
    {
        mask->Unlock();
    }
    dst.Unlock();
    src.Unlock();
}

} // namespace

// SSE2 support depends only on how the build was compiled, AVX2 support on the running CPU; an
// unknown value is unsupported.
bool IsBlendPathSupported(BLEND_PATH path)
{
    switch (path)
    {
    case BLEND_PATH_SCALAR:
        return true;
    case BLEND_PATH_SSE2:
#if defined(__SSE2__)
        return true;
#else
        return false;
#endif
    case BLEND_PATH_AVX2:
        return CpuHasAvx2();
    }
    return false;
}

// A rejected path leaves the current one in place and returns false.
bool SetBlendPath(BLEND_PATH path)
{
    if (!IsBlendPathSupported(path))
    {
        return false;
    }
    g_path = path;
    return true;
}

BLEND_PATH GetBlendPath()
{
    return g_path;
}

void BlitCopy(ISurface &dst, ISurface &src, const CBlitRect &rect)
{
    // Kernels that take no opacity or key still receive opacity 255 and key 0.
    Run(blend::COPY, dst, src, rect, 255, 0);
}

void BlitCopyOpacity(ISurface &dst, ISurface &src, const CBlitRect &rect, int opacity)
{
    Run(blend::COPY_OPACITY, dst, src, rect, opacity, 0);
}

void BlitAlpha(ISurface &dst, ISurface &src, const CBlitRect &rect)
{
    Run(blend::ALPHA, dst, src, rect, 255, 0);
}

void BlitAlphaOpacity(ISurface &dst, ISurface &src, const CBlitRect &rect, int opacity)
{
    Run(blend::ALPHA_OPACITY, dst, src, rect, opacity, 0);
}

void BlitAdd(ISurface &dst, ISurface &src, const CBlitRect &rect)
{
    Run(blend::ADD, dst, src, rect, 255, 0);
}

void BlitAddOpacity(ISurface &dst, ISurface &src, const CBlitRect &rect, int opacity)
{
    Run(blend::ADD_OPACITY, dst, src, rect, opacity, 0);
}

void BlitAddAlpha(ISurface &dst, ISurface &src, const CBlitRect &rect)
{
    Run(blend::ADD_ALPHA, dst, src, rect, 255, 0);
}

void BlitAddAlphaOpacity(ISurface &dst, ISurface &src, const CBlitRect &rect, int opacity)
{
    Run(blend::ADD_ALPHA_OPACITY, dst, src, rect, opacity, 0);
}

void BlitMultiply(ISurface &dst, ISurface &src, const CBlitRect &rect)
{
    Run(blend::MULTIPLY, dst, src, rect, 255, 0);
}

void BlitMultiplyOpacity(ISurface &dst, ISurface &src, const CBlitRect &rect, int opacity)
{
    Run(blend::MULTIPLY_OPACITY, dst, src, rect, opacity, 0);
}

void BlitMultiplyAlpha(ISurface &dst, ISurface &src, const CBlitRect &rect)
{
    Run(blend::MULTIPLY_ALPHA, dst, src, rect, 255, 0);
}

void BlitMultiplyAlphaOpacity(ISurface &dst, ISurface &src, const CBlitRect &rect, int opacity)
{
    Run(blend::MULTIPLY_ALPHA_OPACITY, dst, src, rect, opacity, 0);
}

void BlitScreen(ISurface &dst, ISurface &src, const CBlitRect &rect)
{
    Run(blend::SCREEN, dst, src, rect, 255, 0);
}

void BlitScreenOpacity(ISurface &dst, ISurface &src, const CBlitRect &rect, int opacity)
{
    Run(blend::SCREEN_OPACITY, dst, src, rect, opacity, 0);
}

void BlitScreenAlpha(ISurface &dst, ISurface &src, const CBlitRect &rect)
{
    Run(blend::SCREEN_ALPHA, dst, src, rect, 255, 0);
}

void BlitScreenAlphaOpacity(ISurface &dst, ISurface &src, const CBlitRect &rect, int opacity)
{
    Run(blend::SCREEN_ALPHA_OPACITY, dst, src, rect, opacity, 0);
}

void BlitColorKey(ISurface &dst, ISurface &src, const CBlitRect &rect, int key)
{
    Run(blend::COLOR_KEY, dst, src, rect, 255, key);
}

void BlitColorKeyOpacity(ISurface &dst, ISurface &src, const CBlitRect &rect, int opacity, int key)
{
    Run(blend::COLOR_KEY_OPACITY, dst, src, rect, opacity, key);
}

// A mask or a 32-bit picture is blended by alpha, and a 24-bit picture is opaque. Any other depth
// counts as 8-bit.
BLIT_SOURCE GetBlitSource(ISurface::PIXEL_BITS bits, bool hasMask)
{
    if (hasMask || bits == ISurface::BITS_32)
    {
        return BLIT_SOURCE_ALPHA;
    }
    return bits == ISurface::BITS_24 ? BLIT_SOURCE_OPAQUE : BLIT_SOURCE_8BIT;
}

namespace
{

// The layer mode picks the row, and alpha and opacity pick the column. An alpha source at opacity
// 200 takes column 2 + 1 = 3, the alpha-with-opacity kernel.
blend::KERNEL LayerKernel(int layerMode, bool alpha, bool plain)
{
    // Per mode: plain opaque, opaque with opacity, plain alpha, alpha with opacity.
    static const blend::KERNEL table[5][4] = {
        {blend::COPY, blend::COPY_OPACITY, blend::ALPHA, blend::ALPHA_OPACITY},
        {blend::ADD, blend::ADD_OPACITY, blend::ADD_ALPHA, blend::ADD_ALPHA_OPACITY},
        {blend::MULTIPLY, blend::MULTIPLY_OPACITY, blend::MULTIPLY_ALPHA, blend::MULTIPLY_ALPHA_OPACITY},
        {blend::COLOR_KEY, blend::COLOR_KEY_OPACITY, blend::COLOR_KEY, blend::COLOR_KEY_OPACITY},
        {blend::SCREEN, blend::SCREEN_OPACITY, blend::SCREEN_ALPHA, blend::SCREEN_ALPHA_OPACITY},
    };
    // Mode 3 uses the same color-key kernels for alpha sources, so there alpha only leaves the
    // opacity choice.
    return table[layerMode][(alpha ? 2 : 0) + (plain ? 0 : 1)];
}

} // namespace

bool BlitLayer(ISurface &dst, ISurface &src, const CBlitRect &rect, int layerMode, BLIT_SOURCE source, int opacity,
               int key)
{
    // Only opaque and alpha sources are blended here; an 8-bit source makes the call return false
    // and draws nothing.
    if (source != BLIT_SOURCE_OPAQUE && source != BLIT_SOURCE_ALPHA)
    {
        return false;
    }
    // Modes run 0 to 4, matching the table's rows; any other mode returns false before a pixel is
    // touched.
    if (layerMode < 0 || layerMode > 4)
    {
        return false;
    }
    // Only opacity exactly 255 picks the plain kernel; any other value takes the opacity variant,
    // including values that Run clamps afterwards.
    Run(LayerKernel(layerMode, source == BLIT_SOURCE_ALPHA, opacity == 255), dst, src, rect, opacity, key);
    return true;
}

bool BlitLayerMasked(ISurface &dst, ISurface &src, ISurface &mask, const CBlitRect &rect, int layerMode, int opacity,
                     int key)
{
    if (layerMode < 0 || layerMode > 4)
    {
        return false;
    }
    // A masked blit always uses an alpha kernel, since the mask is folded into the fourth byte of
    // each source row.
    Run(LayerKernel(layerMode, true, opacity == 255), dst, src, rect, opacity, key, &mask);
    return true;
}

// Copies rows of raw bytes between two buffers, with cache-bypassing stores where SSE2 exists. As
// in Run, the band bounds count rows from the first one, so dst and src point at the first row and
// top only places the bands.
void StreamRows(uint8_t *dst, size_t dstPitch, const uint8_t *src, size_t srcPitch, int top, int rows, size_t bytes)
{
    if (dst == nullptr || src == nullptr || rows <= 0 || bytes == 0)
    {
        return;
    }
    // The band split gets bytes / 4 as the row width in pixels; the copy itself covers every byte.
    DrawInBands(top, rows, int64_t(bytes / 4), [&](int64_t first, int64_t end) {
        for (int64_t y = first; y < end; ++y)
        {
            uint8_t *d = dst + size_t(y) * dstPitch;
            const uint8_t *s = src + size_t(y) * srcPitch;
#if defined(__SSE2__)
            // Stores that bypass the caches need 16-byte aligned addresses: the ends are copied plainly.
            const size_t head = std::min(bytes, size_t(-reinterpret_cast<uintptr_t>(d) & 15));
            std::memcpy(d, s, head);
            size_t i = head;
            // Four 16-byte stores per pass. The next loop takes the remaining whole 16-byte
            // blocks, and the memcpy copies the last bytes.
            for (; i + 64 <= bytes; i += 64)
            {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 16));
                const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 32));
                const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 48));
                _mm_stream_si128(reinterpret_cast<__m128i *>(d + i), a);
                _mm_stream_si128(reinterpret_cast<__m128i *>(d + i + 16), b);
                _mm_stream_si128(reinterpret_cast<__m128i *>(d + i + 32), c);
                _mm_stream_si128(reinterpret_cast<__m128i *>(d + i + 48), e);
            }
            for (; i + 16 <= bytes; i += 16)
            {
                _mm_stream_si128(reinterpret_cast<__m128i *>(d + i),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i)));
            }
            std::memcpy(d + i, s + i, bytes - i);
#else
            std::memcpy(d, s, bytes);
#endif
        }
#if defined(__SSE2__)
        // Such stores are ordered by nothing else: they must be visible before the band counts as done.
        _mm_sfence();
#endif
    });
}

// Fills the destination by repeating the source. Each destination row copies source row r side by
// side across its width, and r wraps to 0 after the last source row.
void TileSurface(ISurface &dst, ISurface &src)
{
    const int dstHeight = dst.GetHeight();
    const int srcHeight = src.GetHeight();
    const size_t n = size_t(std::max(dst.GetWidth(), 0)) * dst.GetBytesPerPixel();
    const size_t m = size_t(std::max(src.GetWidth(), 0)) * src.GetBytesPerPixel();
    // An empty source would never fill a row.
    if (n == 0 || m == 0 || dstHeight <= 0 || srcHeight <= 0 || !dst.GetLine(0) || !src.GetLine(0))
    {
        return;
    }
    dst.Lock();
    src.Lock();
    int r = 0;
    for (int y = 0; y < dstHeight; ++y)
    {
        uint8_t *out = dst.GetLine(y);
        const uint8_t *in = src.GetLine(r);
        for (size_t offset = 0; offset < n; offset += m)
        {
            // The last copy in a row is cut to fit: a 10-byte row from a 4-byte source row gets 4,
            // 4 and then 2 bytes.
            std::memcpy(out + offset, in, std::min(m, n - offset));
        }
        if (++r == srcHeight)
        {
            r = 0;
        }
    }
    dst.Unlock();
    src.Unlock();
}

// Draws the source area into dstW by dstH pixels at dstX, dstY with 8-bit bilinear weights. It
// works out each column's source pixels and weights once, samples the needed source rows
// horizontally through a two-row cache, then blends two sampled rows into each destination row.
void ScaleSurfaceBilinear(float srcX, float srcY, float srcW, float srcH, float dstX, float dstY, int dstW, int dstH,
                          ISurface &src, ISurface &dst)
{
    // Written as negations so that NaN sizes fail too.
    if (!(srcW > 0) || !(srcH > 0) || dstW < 1 || dstH < 1)
    {
        return;
    }
    // Areas beyond any surface's size would overflow the 16.16 steps; they cannot be inside the source anyway.
    const float limit = float(CSurface::MAX_SIDE) * 2;
    if (!(std::fabs(srcX) <= limit) || !(std::fabs(srcY) <= limit) || !(srcW <= limit) || !(srcH <= limit) ||
        !(std::fabs(dstX) <= limit) || !(std::fabs(dstY) <= limit))
    {
        return;
    }
    if (!HasFourBytePixels(src) || !HasFourBytePixels(dst))
    {
        return;
    }
    // Shrinking below half would pass over source pixels, so the source is first halved into a
    // temporary surface and the call repeats. A 1000-wide area drawn 200 wide goes 1000, 500, 250,
    // then straight to 200.
    if (dstW / srcW < 0.5f || dstH / srcH < 0.5f)
    {
        const int hw = int(std::ceil(srcW / 2));
        const int hh = int(std::ceil(srcH / 2));
        CSurface half;
        // A nonzero result from Init ends the call with nothing drawn.
        if (half.Init(hw, hh, src.GetPixelBits(), 0))
        {
            return;
        }
        ScaleSurfaceBilinear(srcX, srcY, srcW, srcH, 0, 0, hw, hh, src, half);
        ScaleSurfaceBilinear(0, 0, float(hw), float(hh), dstX, dstY, dstW, dstH, half, dst);
        return;
    }

    const int sw = src.GetWidth();
    const int sh = src.GetHeight();
    const int dw = dst.GetWidth();
    const int dh = dst.GetHeight();
    // 16.16 steps with 65535 as one: kept as the renderer has always sampled.
    const int64_t stepX = int64_t(srcW * 65535 / dstW);
    const int64_t stepY = int64_t(srcH * 65535 / dstH);
    // Area column i samples at startX + i * stepX, and startX holds stepX * dstX as well as the
    // source origin.
    const int64_t startX = int64_t(stepX * dstX + srcX * 65535);
    const int64_t startY = int64_t(stepY * dstY + srcY * 65535);

    // Destination columns inside the surface; the sampling position still advances from the first column.
    const int64_t left = int64_t(int(dstX));
    // Columns outside the destination are dropped: with left -5, dstW 20 and a destination 10
    // pixels wide, columns 5 to 14 are drawn, so n = 10.
    const int firstColumn = int(std::clamp<int64_t>(-left, 0, dstW));
    const int endColumn = int(std::clamp<int64_t>(int64_t(dw) - left, 0, dstW));
    const blend::RowTable &rows = CurrentRows();
    // Every row samples the same columns: work them out once. A source area reaching past the surface samples
    // its edge pixels instead of reading outside.
    std::vector<blend::BilinearColumn> columns(size_t(std::max(endColumn - firstColumn, 0)));
    for (size_t i = 0; i < columns.size(); ++i)
    {
        const int64_t fx = startX + (firstColumn + int64_t(i)) * stepX;
        blend::BilinearColumn &column = columns[i];
        // The integer part gives the left pixel, clamped into the source. Bits 8 to 15 of the
        // fraction give the right pixel's weight out of 256.
        column.x0 = int32_t(std::clamp<int64_t>(fx >> 16, 0, sw - 1));
        column.x1 = std::min(column.x0 + 1, sw - 1);
        uint16_t wx = uint16_t((fx >> 8) & 255);
        // When clamping made both pixels the same, the pair moves one to the left with all the
        // weight on the right pixel, so two adjacent pixels can always be read.
        if (column.x1 == column.x0 && sw >= 2)
        {
            // The right edge: x1 alone, read as the second of an adjacent pair.
            column.x0 = sw - 2;
            wx = 256;
        }
        // The same pair of weights is repeated for each of the four bytes.
        for (int c = 0; c < 4; ++c)
        {
            column.weights[c * 2] = uint16_t(256 - wx);
            column.weights[c * 2 + 1] = wx;
        }
    }
    // A one-pixel-wide source has no adjacent pair, so it goes through the scalar horizontal
    // function.
    const blend::HorizontalFunction horizontal = sw >= 2 ? rows.horizontal : blend::g_scalarRows.horizontal;
    const int n = endColumn - firstColumn;
    // Groups of eight columns that one or two windows of eight source pixels hold (the windows start at the first
    // column's pixel and one pixel later, for the right-hand pixels): two windows reach 17 pixels.
    std::vector<blend::BilinearGroup> groups(size_t(n / 8));
    for (size_t g = 0; g < groups.size(); ++g)
    {
        const blend::BilinearColumn *c = &columns[g * 8];
        blend::BilinearGroup &group = groups[g];
        group.base = c[0].x0;
        int32_t last = 0;
        for (int k = 0; k < 8; ++k)
        {
            group.base = std::min(group.base, c[k].x0);
            last = std::max(last, c[k].x0);
        }
        for (int k = 0; k < 8; ++k)
        {
            group.offsets[k] = c[k].x0 - group.base;
            // The right-hand weight is copied into both 16-bit halves: 64 becomes 0x00400040.
            group.weights[k] = uint32_t(c[k].weights[1]) * 0x10001u;
        }
        group.span = last - group.base;
        // A span under 8 fits in one 9-pixel reach; a larger one needs 17 pixels.
        const int64_t reach = group.span < 8 ? 9 : 17;
        // A span of -1 marks a group too spread out, or too near the right edge, for the window
        // reads.
        if (group.span > 15 || group.base + reach > sw)
        {
            group.span = -1;
        }
    }

    // Source rows sampled horizontally, kept for the next destination rows: an enlargement reads each source row
    // for several destination rows, and neighbouring destination rows share one of their two source rows.
    struct CSampledRow
    {
        int y = -1;
        unsigned used = 0;
        std::vector<uint8_t> pixels;
    };
    CSampledRow cache[2];
    unsigned clock = 0;
    // Returns row y sampled horizontally, taken from the cache when it is there. Otherwise it
    // refills one entry, never the one given as keep.
    auto sampled = [&](int y, const CSampledRow *keep) -> const uint8_t * {
        ++clock;
        for (CSampledRow &row : cache)
        {
            if (row.y == y)
            {
                row.used = clock;
                return row.pixels.data();
            }
        }
        CSampledRow *victim = &cache[0];
        // With keep set, the other entry is refilled; otherwise the less recently used one is.
        if (victim == keep || (&cache[1] != keep && cache[1].used < cache[0].used))
        {
            victim = &cache[1];
        }
        victim->pixels.resize(size_t(n) * 4);
        horizontal(victim->pixels.data(), src.GetLine(y), n, columns.data(), groups.data());
        victim->y = y;
        victim->used = clock;
        return victim->pixels.data();
    };

    dst.Lock();
    src.Lock();
    int64_t fy = startY;
    int dy = int(dstY);
    // fy and dy advance on every row, skipped ones included, so rows above the destination keep
    // the sampling aligned.
    for (int row = 0; row < dstH; ++row, fy += stepY, ++dy)
    {
        // Once a row falls below the destination, no later row can be inside it.
        if (dy >= dh || n <= 0)
        {
            break;
        }
        if (dy < 0)
        {
            continue;
        }
        // Same split as for the columns: the pair of source rows and the lower row's weight out of
        // 256.
        const int y0 = int(std::clamp<int64_t>(fy >> 16, 0, sh - 1));
        const int y1 = std::min(y0 + 1, sh - 1);
        const int wy = int((fy >> 8) & 255);
        uint8_t *out = dst.GetLine(dy) + (left + firstColumn) * 4;
        const uint8_t *top = sampled(y0, nullptr);
        // A zero weight or the bottom edge makes the row a plain copy of the sampled top row.
        if (wy == 0 || y1 == y0)
        {
            // top + ((bottom - top) * wy >> 8) is top itself.
            std::memcpy(out, top, size_t(n) * 4);
            continue;
        }
        // The top row was just sampled, so it is one of the two entries. Passing it as keep stops
        // the bottom row from evicting it.
        const CSampledRow *topRow = cache[0].y == y0 ? &cache[0] : &cache[1];
        const uint8_t *bottom = sampled(y1, topRow);
        // Mixes the two sampled rows with weight wy straight into the destination.
        rows.vertical(out, top, bottom, n, wy);
    }
    dst.Unlock();
    src.Unlock();
}

} // namespace tavmere
