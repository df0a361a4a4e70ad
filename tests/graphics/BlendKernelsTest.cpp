/*
 * Checks the 32-bit blend kernels, layer dispatch, tiling and bilinear scaling, mostly by running
 * the same call on every row-code path the processor supports and comparing with hand-worked
 * values or with the scalar path's bytes. The path chosen by SetBlendPath persists between calls,
 * so tests that switch it hold a PathGuard that restores the earlier path when they end, and the
 * other tests run on whatever path is current. Kernels are reached through the name table in
 * AllKernels, and Sprinkle and Runs reshape random source pixels so that alpha edge values and key
 * matches occur often.
 */
#include "graphics/BlendKernels.h"

#include "foundation/CRect.h"
#include "graphics/CSurface.h"
#include "graphics/support/BlitTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace tavmere;
using test::Block;
using test::Randomise;
using test::SamePixels;

namespace
{

// Packs channels from the low byte up as b, g, r, a, so Px(1, 2, 3, 4) is 0x04030201; on a
// little-endian host the alpha is byte 3 of the pixel, which is the byte Sprinkle and Runs write.
uint32_t Px(uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
}

// Writes one pixel at byte x * 4 of row y. memcpy avoids a misaligned or type-punned uint32_t
// store into the byte row, and callers must keep x and y inside the surface because nothing here
// checks them.
void Put(ISurface &s, int x, int y, uint32_t v)
{
    std::memcpy(s.GetLine(y) + x * 4, &v, 4);
}

// Reads back a pixel with the same layout and the same bounds rule as Put.
uint32_t Get(ISurface &s, int x, int y)
{
    uint32_t v;
    std::memcpy(&v, s.GetLine(y) + x * 4, 4);
    return v;
}

// Alpha values 0 and 255 and colours equal to the key need to show up often in random data.
void Sprinkle(ISurface &s, std::mt19937 &rng, int key)
{
    for (int y = 0; y < s.GetHeight(); ++y)
    {
        for (int x = 0; x < s.GetWidth(); ++x)
        {
            // Three of the six outcomes change the pixel, so about half the pixels keep the values
            // Randomise gave them; the others get alpha 0, alpha 255, or the key's colour.
            switch (rng() % 6)
            {
            case 0:
                s.GetLine(y)[x * 4 + 3] = 0;
                break;
            case 1:
                s.GetLine(y)[x * 4 + 3] = 255;
                break;
            case 2:
                Put(s, x, y, (uint32_t(key) & 0xFFFFFF) | (rng() & 0xFF000000u));
                break;
            default:
                break;
            }
        }
    }
}

// Sprite-like alpha: runs of wholly transparent and wholly opaque pixels, long enough to fill whole vector blocks,
// between single pixels of other alpha values.
void Runs(ISurface &s, std::mt19937 &rng)
{
    for (int y = 0; y < s.GetHeight(); ++y)
    {
        int x = 0;
        while (x < s.GetWidth())
        {
            // Kind 0 writes a run of up to 24 pixels with alpha 0, kind 1 a run of up to 24 with
            // alpha 255, and kind 2 a single pixel of random alpha, so in-between alpha values
            // stay sparse.
            const int kind = int(rng() % 3);
            const int length = kind == 2 ? 1 : 1 + int(rng() % 24);
            // The width check ends a run at the end of the row, so the last run of a row may be
            // cut short; only the alpha byte is touched, and the colour bytes stay as they were
            // given.
            for (int i = 0; i < length && x < s.GetWidth(); ++i, ++x)
            {
                s.GetLine(y)[x * 4 + 3] = kind == 0 ? 0 : kind == 1 ? 255 : uint8_t(rng());
            }
        }
    }
}

std::vector<BLEND_PATH> SupportedPaths()
{
    std::vector<BLEND_PATH> paths;
    // Keeps the order scalar, SSE2, AVX2 and drops any path IsBlendPathSupported rejects, so on a
    // machine without AVX2 the tests simply check fewer paths.
    for (BLEND_PATH p : {BLEND_PATH_SCALAR, BLEND_PATH_SSE2, BLEND_PATH_AVX2})
    {
        if (IsBlendPathSupported(p))
        {
            paths.push_back(p);
        }
    }
    return paths;
}

struct PathGuard
{
    // The member initialiser records the path that is current when the guard is made. The
    // destructor puts it back even when an ASSERT ends the test early, so the next test starts on
    // the same path.
    BLEND_PATH saved = GetBlendPath();
    ~PathGuard() { SetBlendPath(saved); }
};

// scale(out) on a width x height surface gives the scalar code's bytes on every row code.
void ExpectScaledAsScalar(ISurface &src, int width, int height, const std::function<void(ISurface &)> &scale)
{
    // The reference and each output start from the same 0x11223344 fill, so pixels the scale does
    // not write must match as well. An ASSERT here returns from this helper only, and the calling
    // test goes on.
    CSurface reference;
    ASSERT_FALSE(reference.Init(width, height, ISurface::BITS_32, 0));
    reference.Fill(0x11223344);
    ASSERT_TRUE(SetBlendPath(BLEND_PATH_SCALAR));
    scale(reference);
    // The scalar path is in this list too, so the scalar code also runs a second time and is
    // compared with its own first result.
    for (BLEND_PATH path : SupportedPaths())
    {
        CSurface out;
        ASSERT_FALSE(out.Init(width, height, ISurface::BITS_32, 0));
        out.Fill(0x11223344);
        ASSERT_TRUE(SetBlendPath(path));
        scale(out);
        EXPECT_TRUE(SamePixels(out, reference)) << "path " << path << " from " << src.GetWidth() << "x"
                                                << src.GetHeight() << " into " << width << "x" << height;
    }
}

using Kernel = std::function<void(ISurface &, ISurface &, const CBlitRect &, int opacity, int key)>;

// Pairs the name that tests look kernels up by with a call that takes one fixed argument list; the
// lambdas of kernels without opacity or key drop those arguments.
struct NamedKernel
{
    const char *name;
    Kernel run;
};

const std::vector<NamedKernel> &AllKernels()
{
    // Built once, on first use, as a function-local static. Tests match these names as text:
    // OnlyBlitCopyWritesTheDestinationFourthByte singles out "BlitCopy", and
    // SourceAlphaZeroLeavesTheDestinationInEveryAlphaKernel picks every name containing "Alpha",
    // so renaming or adding an entry changes what those tests check.
    static const std::vector<NamedKernel> kernels = {
        {"BlitCopy", [](ISurface &d, ISurface &s, const CBlitRect &r, int, int) { BlitCopy(d, s, r); }},
        {"BlitCopyOpacity",
         [](ISurface &d, ISurface &s, const CBlitRect &r, int o, int) { BlitCopyOpacity(d, s, r, o); }},
        {"BlitAlpha", [](ISurface &d, ISurface &s, const CBlitRect &r, int, int) { BlitAlpha(d, s, r); }},
        {"BlitAlphaOpacity",
         [](ISurface &d, ISurface &s, const CBlitRect &r, int o, int) { BlitAlphaOpacity(d, s, r, o); }},
        {"BlitAdd", [](ISurface &d, ISurface &s, const CBlitRect &r, int, int) { BlitAdd(d, s, r); }},
        {"BlitAddOpacity",
         [](ISurface &d, ISurface &s, const CBlitRect &r, int o, int) { BlitAddOpacity(d, s, r, o); }},
        {"BlitAddAlpha", [](ISurface &d, ISurface &s, const CBlitRect &r, int, int) { BlitAddAlpha(d, s, r); }},
        {"BlitAddAlphaOpacity",
         [](ISurface &d, ISurface &s, const CBlitRect &r, int o, int) { BlitAddAlphaOpacity(d, s, r, o); }},
        {"BlitMultiply", [](ISurface &d, ISurface &s, const CBlitRect &r, int, int) { BlitMultiply(d, s, r); }},
        {"BlitMultiplyOpacity",
         [](ISurface &d, ISurface &s, const CBlitRect &r, int o, int) { BlitMultiplyOpacity(d, s, r, o); }},
        {"BlitMultiplyAlpha",
         [](ISurface &d, ISurface &s, const CBlitRect &r, int, int) { BlitMultiplyAlpha(d, s, r); }},
        {"BlitMultiplyAlphaOpacity",
         [](ISurface &d, ISurface &s, const CBlitRect &r, int o, int) { BlitMultiplyAlphaOpacity(d, s, r, o); }},
        {"BlitScreen", [](ISurface &d, ISurface &s, const CBlitRect &r, int, int) { BlitScreen(d, s, r); }},
        {"BlitScreenOpacity",
         [](ISurface &d, ISurface &s, const CBlitRect &r, int o, int) { BlitScreenOpacity(d, s, r, o); }},
        {"BlitScreenAlpha", [](ISurface &d, ISurface &s, const CBlitRect &r, int, int) { BlitScreenAlpha(d, s, r); }},
        {"BlitScreenAlphaOpacity",
         [](ISurface &d, ISurface &s, const CBlitRect &r, int o, int) { BlitScreenAlphaOpacity(d, s, r, o); }},
        {"BlitColorKey", [](ISurface &d, ISurface &s, const CBlitRect &r, int, int k) { BlitColorKey(d, s, r, k); }},
        {"BlitColorKeyOpacity",
         [](ISurface &d, ISurface &s, const CBlitRect &r, int o, int k) { BlitColorKeyOpacity(d, s, r, o, k); }},
    };
    return kernels;
}

const NamedKernel &KernelNamed(const std::string &name)
{
    for (const NamedKernel &k : AllKernels())
    {
        if (name == k.name)
        {
            return k;
        }
    }
    // An unknown name throws instead of returning a reference, and gtest reports the exception as
    // a failure of the test that asked.
    throw std::runtime_error("no kernel " + name);
}

// One destination pixel blended with one source pixel.
uint32_t BlendOne(const std::string &kernel, uint32_t d, uint32_t s, int opacity = 255, int key = 0)
{
    // Blends on 1 x 1 surfaces with a block covering the one pixel. Block takes source x and y,
    // then destination x and y, then width and height, in the same order as the geometry tables
    // below; opacity defaults to full and the key to 0.
    CSurface dst, src;
    dst.Init(1, 1, ISurface::BITS_32, 0);
    src.Init(1, 1, ISurface::BITS_32, 0);
    Put(dst, 0, 0, d);
    Put(src, 0, 0, s);
    KernelNamed(kernel).run(dst, src, Block(0, 0, 0, 0, 1, 1), opacity, key);
    return Get(dst, 0, 0);
}

} // namespace

// Values worked out by hand from the integer formulas, on every row code the processor offers.
TEST(BlendKernels, HandWorkedPixels)
{
    struct Case
    {
        const char *kernel;
        uint32_t d, s;
        int opacity, key;
        uint32_t expected;
    };
    // More worked values: BlitAdd clamps 200 + 100 = 300 to 255. BlitMultiply gives 200 * 255 >> 8
    // = 199 and 100 * 128 >> 8 = 50. BlitScreenAlpha scales 200 by alpha 128 to u = 100, then 100
    // + 100 - (100 * 100 >> 8) = 161. BlitScreenAlphaOpacity scales by alpha and then by opacity,
    // 200 to 100 to 50, giving 0 + 50 - 0 = 50. BlitColorKeyOpacity ignores source alpha 0 and
    // blends 0 + (200 * 128 >> 8) = 100. Every expected fourth byte is the destination's.
    const Case cases[] = {
        // (255 * 255) >> 8 = 254, and (-255 * 255) >> 8 = -255 because the shift rounds toward minus infinity.
        {"BlitAlpha", Px(0, 0, 0, 7), Px(255, 255, 255, 255), 255, 0, Px(254, 254, 254, 7)},
        {"BlitAlpha", Px(255, 255, 255, 7), Px(0, 0, 0, 255), 255, 0, Px(0, 0, 0, 7)},
        {"BlitAlpha", Px(100, 200, 50, 9), Px(0, 255, 255, 0), 255, 0, Px(100, 200, 50, 9)},
        // 10 + ((200 - 10) * 128 >> 8) = 105; 200 + ((10 - 200) * 128 >> 8) = 105
        {"BlitAlpha", Px(10, 200, 0, 1), Px(200, 10, 0, 128), 255, 0, Px(105, 105, 0, 1)},
        // t = (100 - 0) * 128 >> 8 = 50; 50 * 128 >> 8 = 25
        {"BlitAlphaOpacity", Px(0, 0, 0, 3), Px(100, 100, 100, 128), 128, 0, Px(25, 25, 25, 3)},
        {"BlitAlphaOpacity", Px(9, 9, 9, 3), Px(100, 100, 100, 0), 128, 0, Px(9, 9, 9, 3)},
        {"BlitCopy", Px(1, 2, 3, 4), Px(5, 6, 7, 8), 255, 0, Px(5, 6, 7, 8)},
        // 0 + (200 * 64 >> 8) = 50; 255 + (-255 * 64 >> 8) = 191
        {"BlitCopyOpacity", Px(0, 255, 0, 4), Px(200, 0, 0, 8), 64, 0, Px(50, 191, 0, 4)},
        {"BlitAdd", Px(200, 10, 0, 4), Px(100, 20, 0, 0), 255, 0, Px(255, 30, 0, 4)},
        // 100 + (128 * 200 >> 8) = 200
        {"BlitAddOpacity", Px(100, 0, 0, 4), Px(200, 0, 0, 0), 128, 0, Px(200, 0, 0, 4)},
        {"BlitAddAlpha", Px(100, 0, 0, 4), Px(200, 200, 200, 0), 255, 0, Px(100, 0, 0, 4)},
        // (128 * 200 >> 8) * 128 >> 8 = 50
        {"BlitAddAlphaOpacity", Px(10, 0, 0, 4), Px(200, 0, 0, 128), 128, 0, Px(60, 0, 0, 4)},
        {"BlitMultiply", Px(200, 100, 0, 4), Px(255, 128, 77, 0), 255, 0, Px(199, 50, 0, 4)},
        // t = 255 - ((255 - 0) * 128 >> 8) = 128; 200 * 128 >> 8 = 100
        {"BlitMultiplyOpacity", Px(200, 0, 0, 4), Px(0, 0, 0, 0), 128, 0, Px(100, 0, 0, 4)},
        // alpha 0 is skipped, though t would be 255 and darken 200 to 199
        {"BlitMultiplyAlpha", Px(200, 200, 200, 4), Px(0, 0, 0, 0), 255, 0, Px(200, 200, 200, 4)},
        // t = 255 - (255 * 255 >> 8) = 1; 200 * 1 >> 8 = 0
        {"BlitMultiplyAlpha", Px(200, 0, 0, 4), Px(0, 0, 0, 255), 255, 0, Px(0, 0, 0, 4)},
        // t = 255 - ((255 * 128 >> 8) * 128 >> 8) = 192; 200 * 192 >> 8 = 150
        {"BlitMultiplyAlphaOpacity", Px(200, 0, 0, 4), Px(0, 0, 0, 128), 128, 0, Px(150, 0, 0, 4)},
        // 510 - 254 = 256, clamped; 100 + 100 - 39 = 161
        {"BlitScreen", Px(255, 100, 0, 4), Px(255, 100, 0, 0), 255, 0, Px(255, 161, 0, 4)},
        // u = 128 * 200 >> 8 = 100; 100 + 100 - 39 = 161
        {"BlitScreenOpacity", Px(100, 0, 0, 4), Px(200, 0, 0, 0), 128, 0, Px(161, 0, 0, 4)},
        {"BlitScreenAlpha", Px(100, 0, 0, 4), Px(200, 0, 0, 128), 255, 0, Px(161, 0, 0, 4)},
        {"BlitScreenAlphaOpacity", Px(0, 0, 0, 4), Px(200, 0, 0, 128), 128, 0, Px(50, 0, 0, 4)},
        // magenta key: magenta pixels are skipped whatever their fourth byte, others drawn without blending
        {"BlitColorKey", Px(1, 2, 3, 4), Px(255, 0, 255, 17), 255, 0xFF00FF, Px(1, 2, 3, 4)},
        {"BlitColorKey", Px(1, 2, 3, 4), Px(254, 0, 255, 17), 255, 0xFF00FF, Px(254, 0, 255, 4)},
        {"BlitColorKeyOpacity", Px(0, 0, 0, 4), Px(200, 0, 0, 0), 128, 0xFF00FF, Px(100, 0, 0, 4)},
        {"BlitColorKeyOpacity", Px(0, 0, 0, 4), Px(255, 0, 255, 0), 128, 0xFF00FF, Px(0, 0, 0, 4)},
    };
    // Every case runs on every supported path, so the vector code must reproduce the flooring
    // shifts exactly; the trace names the kernel and the path for any failure.
    PathGuard guard;
    for (BLEND_PATH path : SupportedPaths())
    {
        ASSERT_TRUE(SetBlendPath(path));
        for (const Case &c : cases)
        {
            SCOPED_TRACE(std::string(c.kernel) + " on path " + std::to_string(path));
            EXPECT_EQ(BlendOne(c.kernel, c.d, c.s, c.opacity, c.key), c.expected);
        }
    }
}

// The vector row code rewrites d + ((s - d) * a >> 8) as one 16-bit expression; check it on every
// source, destination and alpha value.
TEST(BlendKernels, AlphaMatchesTheFormulaForEveryValue)
{
    PathGuard guard;
    CSurface src, dst;
    // At 256 x 256, the first channel pairs source byte x with destination byte y, so for each
    // alpha every source and destination pair is tried once. The other two channels mirror or swap
    // the ramps, and the destination alpha byte holds x so the check can confirm it survives.
    ASSERT_FALSE(src.Init(256, 256, ISurface::BITS_32, 0));
    ASSERT_FALSE(dst.Init(256, 256, ISurface::BITS_32, 0));
    for (BLEND_PATH path : SupportedPaths())
    {
        if (path == BLEND_PATH_SCALAR)
        {
            continue; // the scalar code is the formula as written
        }
        ASSERT_TRUE(SetBlendPath(path));
        // Both surfaces are rewritten for each alpha, because BlitAlpha has overwritten dst and
        // src carries this alpha in every pixel.
        for (int a = 0; a < 256; ++a)
        {
            for (int y = 0; y < 256; ++y)
            {
                for (int x = 0; x < 256; ++x)
                {
                    Put(src, x, y, Px(uint8_t(x), uint8_t(255 - x), uint8_t(y), uint8_t(a)));
                    Put(dst, x, y, Px(uint8_t(y), uint8_t(y), uint8_t(255 - x), uint8_t(x)));
                }
            }
            BlitAlpha(dst, src, Block(0, 0, 0, 0, 256, 256));
            int wrong = 0;
            for (int y = 0; y < 256; ++y)
            {
                for (int x = 0; x < 256; ++x)
                {
                    const int s[3] = {x, 255 - x, y};
                    const int d[3] = {y, y, 255 - x};
                    const uint32_t got = Get(dst, x, y);
                    for (int c = 0; c < 3; ++c)
                    {
                        // For a = 0 the formula also gives d, since (s - d) * 0 >> 8 is 0; for s =
                        // 200, d = 10 and a = 128 it gives 10 + (190 * 128 >> 8) = 105.
                        const int want = a == 0 ? d[c] : d[c] + ((s[c] - d[c]) * a >> 8);
                        // Mismatches are counted instead of asserted per channel, so a faulty
                        // alpha yields one message rather than thousands.
                        wrong += int((got >> (8 * c)) & 255) != want;
                    }
                    wrong += int(got >> 24) != x;
                }
            }
            // Stops the test at the first alpha and path that fail.
            ASSERT_EQ(wrong, 0) << "path " << path << ", alpha " << a;
        }
    }
}

// Every kernel on every row code gives the scalar code's bytes, on random pixels (and on sprite-like runs of
// transparent and opaque pixels, which the vector code skips or blends without widening), odd widths, blocks at
// odd offsets and random opacities; pixels outside the block stay as they were.
TEST(BlendKernels, VectorRowCodeMatchesScalarOnRandomData)
{
    PathGuard guard;
    // A fixed seed makes every random surface, opacity and key the same on each run, so a failure
    // reproduces.
    std::mt19937 rng(20261214);
    struct Geometry
    {
        int sw, sh, dw, dh;
        int srcX, srcY, dstX, dstY, width, height;
    };
    // The blocks cover odd widths (37, 29, 17, 15), an even 64, a single pixel at (2, 2) of a 3 x
    // 3 destination, blocks offset in both surfaces, and a source read from column 50 into a
    // destination whose last column the block reaches exactly (2 + 15 = 17).
    const Geometry geometries[] = {
        {37, 5, 41, 6, 0, 0, 0, 0, 37, 5}, {64, 4, 64, 4, 0, 0, 0, 0, 64, 4}, {33, 7, 50, 9, 3, 1, 7, 2, 29, 5},
        {1, 1, 3, 3, 0, 0, 2, 2, 1, 1},    {19, 3, 19, 3, 1, 0, 0, 1, 17, 2}, {100, 2, 17, 2, 50, 0, 2, 0, 15, 2},
    };
    for (const NamedKernel &kernel : AllKernels())
    {
        for (const Geometry &g : geometries)
        {
            for (int trial = 0; trial < 6; ++trial)
            {
                // Trial 0 uses opacity 0 and trial 1 uses 254, one short of full; the other four
                // trials draw any byte.
                const int opacity = trial == 0 ? 0 : trial == 1 ? 254 : int(rng() % 256);
                // The key is random, but Sprinkle plants it in the source, so pixels that match
                // the key still occur.
                const int key = int(rng() & 0xFFFFFF);
                CSurface src, dstScalar;
                ASSERT_FALSE(src.Init(g.sw, g.sh, ISurface::BITS_32, 0));
                ASSERT_FALSE(dstScalar.Init(g.dw, g.dh, ISurface::BITS_32, 0));
                Randomise(src, rng);
                // Trials 4 and 5 give sprite-like alpha runs, and trials 0 to 3 give sprinkled
                // edge values.
                if (trial >= 4)
                    Runs(src, rng);
                else
                    Sprinkle(src, rng, key);
                Randomise(dstScalar, rng);
                // Tiling into a surface of the same size copies it, which keeps the destination as
                // it was before drawing, both for the outside check and for the other paths.
                CSurface before;
                before.Init(g.dw, g.dh, ISurface::BITS_32, 0);
                TileSurface(before, dstScalar);
                const CBlitRect block = Block(g.srcX, g.srcY, g.dstX, g.dstY, g.width, g.height);

                ASSERT_TRUE(SetBlendPath(BLEND_PATH_SCALAR));
                kernel.run(dstScalar, src, block, opacity, key);
                // Only the scalar result is checked outside the block; every other path must then
                // match that result byte for byte over the whole surface, which carries the check
                // over to them.
                for (int y = 0; y < g.dh; ++y)
                {
                    for (int x = 0; x < g.dw; ++x)
                    {
                        if (x < g.dstX || x >= g.dstX + g.width || y < g.dstY || y >= g.dstY + g.height)
                        {
                            ASSERT_EQ(Get(dstScalar, x, y), Get(before, x, y)) << kernel.name;
                        }
                    }
                }
                for (BLEND_PATH path : SupportedPaths())
                {
                    // Each path starts from its own copy of before, so no path blends onto another
                    // path's output.
                    CSurface dst;
                    dst.Init(g.dw, g.dh, ISurface::BITS_32, 0);
                    TileSurface(dst, before);
                    ASSERT_TRUE(SetBlendPath(path));
                    kernel.run(dst, src, block, opacity, key);
                    ASSERT_TRUE(SamePixels(dst, dstScalar))
                        << kernel.name << " path " << path << " opacity " << opacity << " width " << g.width;
                }
            }
        }
    }
}

// The alpha rows work in steps of two vectors, then one vector, then single pixels: every width from 0 to past two
// AVX2 steps, and some wide ones, at every start within a vector (source and destination unaligned differently),
// with random, sprinkled or run-like alpha and any opacity, give the scalar code's bytes and leave the pixels on
// either side alone.
TEST(BlendKernels, AlphaRowsMatchScalarAtEveryWidthAndStart)
{
    PathGuard guard;
    std::mt19937 rng(480002);
    std::vector<int> widths;
    // Every width from 0 to 40 is tried, then the widths on either side of 48, 64 and 256, and one
    // long row of 1000.
    for (int w = 0; w <= 40; ++w)
        widths.push_back(w);
    for (int w : {47, 48, 49, 63, 64, 65, 255, 256, 257, 1000})
        widths.push_back(w);
    const char *const names[] = {"BlitAlpha", "BlitAlphaOpacity"};
    for (const char *name : names)
    {
        const NamedKernel &kernel = KernelNamed(name);
        for (int width : widths)
        {
            for (int trial = 0; trial < 8; ++trial)
            {
                // The source and destination starts are drawn separately, from 0 to 7 pixels, so
                // they usually fall at different offsets within a vector.
                const int srcX = int(rng() % 8);
                const int dstX = int(rng() % 8);
                // Trial 0 uses full opacity and trial 1 uses 0; the rest are random.
                const int opacity = trial == 0 ? 255 : trial == 1 ? 0 : int(rng() % 256);
                CSurface src, reference;
                // Rows are 16 pixels longer than the block. With starts of at most 7, at least 9
                // pixels lie past the block's end and dstX pixels before it, and comparing whole
                // rows with the reference checks that the other paths leave them as the scalar
                // code did.
                ASSERT_FALSE(src.Init(width + 16, 1, ISurface::BITS_32, 0));
                ASSERT_FALSE(reference.Init(width + 16, 1, ISurface::BITS_32, 0));
                Randomise(src, rng);
                // Trials 0, 3 and 6 keep plain random alpha, trials 1, 4 and 7 add sprinkled 0,
                // 255 and key-0 pixels, and trials 2 and 5 add runs.
                if (trial % 3 == 1)
                    Sprinkle(src, rng, 0);
                else if (trial % 3 == 2)
                    Runs(src, rng);
                Randomise(reference, rng);
                CSurface before;
                ASSERT_FALSE(before.Init(width + 16, 1, ISurface::BITS_32, 0));
                TileSurface(before, reference);
                const CBlitRect block = Block(srcX, 0, dstX, 0, width, 1);
                ASSERT_TRUE(SetBlendPath(BLEND_PATH_SCALAR));
                kernel.run(reference, src, block, opacity, 0);
                for (BLEND_PATH path : SupportedPaths())
                {
                    CSurface dst;
                    ASSERT_FALSE(dst.Init(width + 16, 1, ISurface::BITS_32, 0));
                    TileSurface(dst, before);
                    ASSERT_TRUE(SetBlendPath(path));
                    kernel.run(dst, src, block, opacity, 0);
                    ASSERT_TRUE(SamePixels(dst, reference))
                        << name << " path " << path << " width " << width << " from " << srcX << " to " << dstX;
                }
            }
        }
    }
}

TEST(BlendKernels, OnlyBlitCopyWritesTheDestinationFourthByte)
{
    for (const NamedKernel &kernel : AllKernels())
    {
        SCOPED_TRACE(kernel.name);
        // With destination alpha 40, source alpha 200 and opacity 100, BlitCopy must copy the 200,
        // while every other kernel, BlitCopyOpacity included, keeps the destination's 40.
        const uint32_t out = BlendOne(kernel.name, Px(10, 20, 30, 40), Px(50, 60, 70, 200), 100, 0);
        EXPECT_EQ(out >> 24, std::string(kernel.name) == "BlitCopy" ? 200u : 40u);
    }
}

TEST(BlendKernels, SourceAlphaZeroLeavesTheDestinationInEveryAlphaKernel)
{
    PathGuard guard;
    for (BLEND_PATH path : SupportedPaths())
    {
        ASSERT_TRUE(SetBlendPath(path));
        for (const NamedKernel &kernel : AllKernels())
        {
            // Selects by name the eight kernels containing "Alpha"; the others draw whatever the
            // source alpha is, as the hand-worked BlitAdd and BlitColorKeyOpacity cases with alpha
            // 0 show.
            if (std::string(kernel.name).find("Alpha") == std::string::npos)
            {
                continue;
            }
            SCOPED_TRACE(std::string(kernel.name) + " on path " + std::to_string(path));
            // Black, white and mixed colours at alpha 0, each at full, half and zero opacity, must
            // leave the destination exactly as it was, fourth byte included.
            for (uint32_t s : {Px(0, 0, 0, 0), Px(255, 255, 255, 0), Px(1, 128, 254, 0)})
            {
                for (int opacity : {255, 128, 0})
                {
                    EXPECT_EQ(BlendOne(kernel.name, Px(200, 100, 3, 77), s, opacity), Px(200, 100, 3, 77));
                }
            }
        }
    }
}

TEST(BlendKernels, BlocksReachingOutsideEitherSurfaceAreClipped)
{
    CSurface src, dst;
    ASSERT_FALSE(src.Init(4, 4, ISurface::BITS_32, 0));
    ASSERT_FALSE(dst.Init(6, 5, ISurface::BITS_32, 0));
    // An opaque source of 200s changes a destination pixel of 100s under every kernel: multiply
    // gives 100 * 200 >> 8 = 78, alpha blending gives 199, and the key 0x123456 matches nothing.
    // The count of changed pixels therefore equals the clipped area.
    src.Fill(Px(200, 200, 200, 255));
    struct Case
    {
        int srcX, srcY, dstX, dstY, width, height;
        int painted; // destination pixels changed
    };
    // Worked areas: from source (-2, -1), only source columns 0-1 and rows 0-2 exist, 2 x 3 = 6;
    // at destination (-3, -3), one pixel of the 4 x 4 block lands inside; at (4, 3), the 6 x 5
    // destination leaves 2 x 2. The last case puts dstX + width past INT_MAX and must draw
    // nothing.
    const Case cases[] = {
        {0, 0, 0, 0, 100, 100, 16}, // larger than both surfaces
        {0, 0, 4, 3, 4, 4, 4},      // runs off the destination's right and bottom
        {2, 2, 0, 0, 4, 4, 4},      // runs off the source
        {-2, -1, 0, 0, 4, 4, 6},    // starts before the source
        {0, 0, -3, -3, 4, 4, 1},    // starts before the destination
        {0, 0, 6, 0, 2, 2, 0},      // entirely to the right
        {0, 0, 0, 0, -5, 3, 0},     // negative size
        {5, 0, 0, 0, 2, 2, 0},      // source offset past its width
        {0, 0, 0x7FFFFFF0, 0, 0x7FFFFFFF, 1, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.srcX) + "," + std::to_string(c.dstX) + "," + std::to_string(c.width));
        for (const NamedKernel &kernel : AllKernels())
        {
            // The destination is refilled before each kernel so that changes from one kernel do
            // not count for the next.
            dst.Fill(Px(100, 100, 100, 100));
            kernel.run(dst, src, Block(c.srcX, c.srcY, c.dstX, c.dstY, c.width, c.height), 255, 0x123456);
            int painted = 0;
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 6; ++x)
                    painted += Get(dst, x, y) != Px(100, 100, 100, 100);
            EXPECT_EQ(painted, c.painted) << kernel.name;
        }
    }
}

TEST(BlendKernels, SurfacesWithoutFourBytePixelsAreNotDrawn)
{
    CSurface grey, dst, empty;
    ASSERT_FALSE(grey.Init(4, 4, ISurface::BITS_8, 0));
    ASSERT_FALSE(dst.Init(4, 4, ISurface::BITS_32, 0));
    grey.Fill(0xFF);
    dst.Fill(0);
    // Three calls that must draw nothing: an 8-bit source, a source that was never initialised,
    // and an 8-bit destination.
    BlitCopy(dst, grey, Block(0, 0, 0, 0, 4, 4));
    BlitAlpha(dst, empty, Block(0, 0, 0, 0, 4, 4));
    BlitAlpha(grey, dst, Block(0, 0, 0, 0, 4, 4));
    // dst has kept its 0 fill, and grey has kept its 0xFF bytes.
    EXPECT_EQ(Get(dst, 3, 3), 0u);
    EXPECT_EQ(grey.GetLine(3)[3], 0xFF);
}

TEST(BlendKernels, BlitLayerChoosesByModeSourceAndOpacity)
{
    struct Case
    {
        int mode;
        BLIT_SOURCE source;
        int opacity;
        const char *kernel; // nullptr: nothing is drawn
    };
    // Modes 0 to 4 select copy, add, multiply, colour key and screen, with opacity 255 choosing
    // the kernel without opacity. The colour-key mode ignores whether the source has alpha, and an
    // 8-bit source or mode 5 or -1 draws nothing and returns false.
    const Case cases[] = {
        {0, BLIT_SOURCE_OPAQUE, 255, "BlitCopy"},
        {0, BLIT_SOURCE_OPAQUE, 100, "BlitCopyOpacity"},
        {0, BLIT_SOURCE_ALPHA, 255, "BlitAlpha"},
        {0, BLIT_SOURCE_ALPHA, 100, "BlitAlphaOpacity"},
        {1, BLIT_SOURCE_OPAQUE, 255, "BlitAdd"},
        {1, BLIT_SOURCE_OPAQUE, 100, "BlitAddOpacity"},
        {1, BLIT_SOURCE_ALPHA, 255, "BlitAddAlpha"},
        {1, BLIT_SOURCE_ALPHA, 100, "BlitAddAlphaOpacity"},
        {2, BLIT_SOURCE_OPAQUE, 255, "BlitMultiply"},
        {2, BLIT_SOURCE_OPAQUE, 100, "BlitMultiplyOpacity"},
        {2, BLIT_SOURCE_ALPHA, 255, "BlitMultiplyAlpha"},
        {2, BLIT_SOURCE_ALPHA, 100, "BlitMultiplyAlphaOpacity"},
        {3, BLIT_SOURCE_OPAQUE, 255, "BlitColorKey"},
        {3, BLIT_SOURCE_ALPHA, 255, "BlitColorKey"},
        {3, BLIT_SOURCE_OPAQUE, 100, "BlitColorKeyOpacity"},
        {3, BLIT_SOURCE_ALPHA, 100, "BlitColorKeyOpacity"},
        {4, BLIT_SOURCE_OPAQUE, 255, "BlitScreen"},
        {4, BLIT_SOURCE_OPAQUE, 100, "BlitScreenOpacity"},
        {4, BLIT_SOURCE_ALPHA, 255, "BlitScreenAlpha"},
        {4, BLIT_SOURCE_ALPHA, 100, "BlitScreenAlphaOpacity"},
        {0, BLIT_SOURCE_8BIT, 255, nullptr},
        {4, BLIT_SOURCE_8BIT, 100, nullptr},
        {5, BLIT_SOURCE_ALPHA, 255, nullptr},
        {-1, BLIT_SOURCE_OPAQUE, 255, nullptr},
    };
    std::mt19937 rng(7);
    CSurface src;
    ASSERT_FALSE(src.Init(8, 2, ISurface::BITS_32, 0));
    Randomise(src, rng);
    // Sprinkled key-coloured pixels, matching the 0x00FF00 passed below, make the mode 3 cases
    // skip some source pixels.
    Sprinkle(src, rng, 0x00FF00);
    CSurface base;
    ASSERT_FALSE(base.Init(8, 2, ISurface::BITS_32, 0));
    Randomise(base, rng);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.source) + "/" + std::to_string(c.opacity));
        CSurface viaLayer, direct;
        viaLayer.Init(8, 2, ISurface::BITS_32, 0);
        direct.Init(8, 2, ISurface::BITS_32, 0);
        TileSurface(viaLayer, base);
        TileSurface(direct, base);
        const CBlitRect block = Block(0, 0, 0, 0, 8, 2);
        // BlitLayer returns whether it drew. When a kernel is named, running that kernel directly
        // must give the same pixels; when none is, direct stays a copy of base, so viaLayer must
        // be unchanged as well.
        EXPECT_EQ(BlitLayer(viaLayer, src, block, c.mode, c.source, c.opacity, 0x00FF00), c.kernel != nullptr);
        if (c.kernel)
        {
            KernelNamed(c.kernel).run(direct, src, block, c.opacity, 0x00FF00);
        }
        EXPECT_TRUE(SamePixels(viaLayer, direct));
    }

    // With 32 bits the source counts as alpha whatever the second argument is, 24 bits depend on
    // that argument, and 8 bits give BLIT_SOURCE_8BIT.
    EXPECT_EQ(GetBlitSource(ISurface::BITS_32, false), BLIT_SOURCE_ALPHA);
    EXPECT_EQ(GetBlitSource(ISurface::BITS_24, true), BLIT_SOURCE_ALPHA);
    EXPECT_EQ(GetBlitSource(ISurface::BITS_24, false), BLIT_SOURCE_OPAQUE);
    EXPECT_EQ(GetBlitSource(ISurface::BITS_8, false), BLIT_SOURCE_8BIT);
}

TEST(BlendKernels, TileRepeatsColumnsAndRowsFromTheTopLeft)
{
    CSurface src, dst;
    ASSERT_FALSE(src.Init(2, 2, ISurface::BITS_32, 0));
    ASSERT_FALSE(dst.Init(5, 3, ISurface::BITS_32, 0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            Put(src, x, y, uint32_t(10 * y + x));
    dst.Fill(0xDEADBEEF);
    TileSurface(dst, src);
    // A 2 x 2 source tiled from the top left into 5 x 3 repeats columns 0, 1, 0, 1, 0 and rows 0,
    // 1, 0, so pixel (x, y) holds 10 * row + column; for example, (3, 1) holds 11.
    const int columns[5] = {0, 1, 0, 1, 0};
    const int rows[3] = {0, 1, 0};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(Get(dst, x, y), uint32_t(10 * rows[y] + columns[x])) << x << "," << y;

    CSurface empty;
    TileSurface(dst, empty); // an empty source must not loop forever
    // (4, 2) held 10 * 0 + 0 = 0 after the tiling above, and it must still read 0.
    EXPECT_EQ(Get(dst, 4, 2), 0u);
}

TEST(BlendKernels, BilinearScaleStepsWith65535AsOne)
{
    CSurface src, dst;
    ASSERT_FALSE(src.Init(2, 1, ISurface::BITS_32, 0));
    ASSERT_FALSE(dst.Init(3, 1, ISurface::BITS_32, 0));
    Put(src, 0, 0, Px(0, 100, 255, 0));
    Put(src, 1, 0, Px(255, 100, 0, 255));
    // Same size: the second column samples at 65535 / 65536, so x0 = 0 with weight 255: 255 * 255 >> 8 = 254
    // going up, and 255 + (-255 * 255 >> 8) = 0 going down (the shift floors).
    dst.Fill(0);
    ScaleSurfaceBilinear(0, 0, 2, 1, 0, 0, 2, 1, src, dst);
    EXPECT_EQ(Get(dst, 0, 0), Px(0, 100, 255, 0));
    EXPECT_EQ(Get(dst, 1, 0), Px(254, 100, 0, 254));
    // Column 2 lies outside the destination area and keeps the 0 fill.
    EXPECT_EQ(Get(dst, 2, 0), 0u);

    // 2 -> 3: stepX = int(2 * 65535 / 3) = 43690; weights (43690 >> 8) & 255 = 170 and (87380 >> 8) & 255 = 85
    // at x0 = 0 and 1 (x1 clamped to 1).
    ScaleSurfaceBilinear(0, 0, 2, 1, 0, 0, 3, 1, src, dst);
    EXPECT_EQ(Get(dst, 0, 0), Px(0, 100, 255, 0));
    EXPECT_EQ(Get(dst, 1, 0), Px(169, 100, 85, 169)); // 255 * 170 >> 8 = 169; 255 + (-255 * 170 >> 8) = 85
    // The last column lands at 2 * 43690 = 87380, so x0 = 1 and x1 is clamped to 1, and it takes
    // source pixel 1 whole.
    EXPECT_EQ(Get(dst, 2, 0), Px(255, 100, 0, 255));

    // Nothing to do for empty areas.
    dst.Fill(7);
    ScaleSurfaceBilinear(0, 0, 2, 1, 0, 0, 0, 1, src, dst);
    ScaleSurfaceBilinear(0, 0, 0, 1, 0, 0, 3, 1, src, dst);
    ScaleSurfaceBilinear(0, 0, 2, 1, 0, 0, 3, 0, src, dst);
    EXPECT_EQ(Get(dst, 1, 0), 7u);
}

// Sampling positions, weights and the halving step worked out by hand from the 16.16 stepping (65535 as one);
// every channel of a pixel holds the same value.
TEST(BlendKernels, BilinearHandWorkedSamples)
{
    struct Case
    {
        const char *what;
        int sw, sh;
        // Pixel values row by row: sw x sh of them in src and dw x dh of them in expected.
        std::vector<int> src;
        float srcX, srcW, srcH;
        int dw, dh;
        std::vector<int> expected;
    };
    const Case cases[] = {
        // stepY = int(2 * 65535 / 3) = 43690: row 1 at y0 0 with wy 170, row 2 at y0 1 (y1 clamped) with wy 85.
        // Column 1 at x0 0 with wx 255. Row 1: 10 + (240 * 170 >> 8) = 169; 199 + (-199 * 170 >> 8) = 66.
        {"rows", 2, 2, {10, 200, 250, 0}, 0, 2, 2, 2, 3, {10, 199, 169, 66, 250, 0}},
        // startX = int(0.5 * 65535) = 32767: wx 127, 10 + (190 * 127 >> 8) = 104; stepX = int(65535 / 2) = 32767.
        {"half-pixel start", 2, 1, {10, 200}, 0.5f, 1, 1, 2, 1, {104, 199}},
        // 8 -> 3 is below half: 8 -> 4 first (0, 79, 159, 239), then 4 -> 3 with stepX 87380:
        // 79 + (80 * 85 >> 8) = 105 and 159 + (80 * 170 >> 8) = 212. Straight from 8 it would be 106.
        {"halving", 8, 1, {0, 40, 80, 120, 160, 200, 240, 250}, 0, 8, 1, 3, 1, {0, 105, 212}},
    };
    PathGuard guard;
    for (BLEND_PATH path : SupportedPaths())
    {
        ASSERT_TRUE(SetBlendPath(path));
        for (const Case &c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + " on path " + std::to_string(path));
            CSurface src, dst;
            ASSERT_FALSE(src.Init(c.sw, c.sh, ISurface::BITS_32, 0));
            ASSERT_FALSE(dst.Init(c.dw, c.dh, ISurface::BITS_32, 0));
            for (int i = 0; i < c.sw * c.sh; ++i)
            {
                const uint8_t v = uint8_t(c.src[size_t(i)]);
                Put(src, i % c.sw, i / c.sw, Px(v, v, v, v));
            }
            // Only the source x start varies between cases; the source y start and the destination
            // origin are 0.
            ScaleSurfaceBilinear(c.srcX, 0, c.srcW, c.srcH, 0, 0, c.dw, c.dh, src, dst);
            for (int i = 0; i < c.dw * c.dh; ++i)
            {
                const uint8_t v = uint8_t(c.expected[size_t(i)]);
                EXPECT_EQ(Get(dst, i % c.dw, i / c.dw), Px(v, v, v, v)) << "pixel " << i;
            }
        }
    }
}

TEST(BlendKernels, BilinearReductionBelowHalfHalvesBothAxesFirst)
{
    std::mt19937 rng(99);
    CSurface src;
    ASSERT_FALSE(src.Init(400, 300, ISurface::BITS_32, 0));
    Randomise(src, rng);
    struct Case
    {
        int dw, dh;
    };
    // 400 x 300 to 100 x 75 is a quarter on both axes. 300 x 100 shrinks x only to 0.75 but y to a
    // third, yet must still equal scaling the 200 x 150 half, so both axes are halved once one of
    // them falls below half.
    for (const Case &c : {Case{100, 75}, Case{300, 100}})
    {
        SCOPED_TRACE(std::to_string(c.dw) + "x" + std::to_string(c.dh));
        CSurface direct, half, twoSteps;
        direct.Init(c.dw, c.dh, ISurface::BITS_32, 0);
        twoSteps.Init(c.dw, c.dh, ISurface::BITS_32, 0);
        half.Init(200, 150, ISurface::BITS_32, 0);
        ScaleSurfaceBilinear(0, 0, 400, 300, 0, 0, c.dw, c.dh, src, direct);
        ScaleSurfaceBilinear(0, 0, 400, 300, 0, 0, 200, 150, src, half);
        ScaleSurfaceBilinear(0, 0, 200, 150, 0, 0, c.dw, c.dh, half, twoSteps);
        EXPECT_TRUE(SamePixels(direct, twoSteps));
    }
}

TEST(BlendKernels, BilinearSourceAreaOutsideTheSurfaceSamplesTheEdge)
{
    CSurface src, dst;
    ASSERT_FALSE(src.Init(2, 2, ISurface::BITS_32, 0));
    ASSERT_FALSE(dst.Init(4, 4, ISurface::BITS_32, 0));
    src.Fill(Px(9, 9, 9, 9));
    dst.Fill(0);
    // The calls cover a source area reaching past every side, destination areas running off the
    // far and near edges, and a source x far beyond any int; with a uniform source, any sample
    // taken anywhere is 9.
    ScaleSurfaceBilinear(-5, -5, 40, 40, 0, 0, 4, 4, src, dst);
    ScaleSurfaceBilinear(0, 0, 2, 2, 2, 2, 10, 10, src, dst);
    ScaleSurfaceBilinear(0, 0, 2, 2, -3, -3, 4, 4, src, dst);
    ScaleSurfaceBilinear(1e30f, 0, 2, 2, 0, 0, 4, 4, src, dst);
    // (0, 0) and (3, 3) are both written by the first call, whose 4 x 4 area covers the whole
    // destination.
    EXPECT_EQ(Get(dst, 0, 0), Px(9, 9, 9, 9));
    EXPECT_EQ(Get(dst, 3, 3), Px(9, 9, 9, 9));
}

TEST(BlendKernels, BilinearVectorCodeMatchesScalarOnRandomData)
{
    PathGuard guard;
    std::mt19937 rng(4242);
    CSurface src;
    ASSERT_FALSE(src.Init(23, 17, ISurface::BITS_32, 0));
    Randomise(src, rng);
    struct Case
    {
        float sx, sy, sw, sh, dx, dy;
        int dw, dh;
    };
    // The cases enlarge, keep the size, reduce (to 7 x 5 and 14 x 10), start between pixels, place
    // the area partly outside the destination, or take a source area past its edges; every
    // destination area fits the 33 x 33 output.
    const Case cases[] = {
        {0, 0, 23, 17, 0, 0, 31, 29},      {0, 0, 23, 17, 0, 0, 23, 17}, {2.5f, 1.25f, 13, 9, 0, 0, 40, 11},
        {0, 0, 23, 17, 0, 0, 7, 5},        {0, 0, 23, 17, 3, 2, 20, 20}, {0, 0, 23, 17, -4.5f, -3, 30, 30},
        {-3, -2, 30, 25, 0, 0, 19, 13},    {0, 0, 1, 1, 0, 0, 33, 33},   {0, 0, 2, 17, 0, 0, 33, 20},
        {20.5f, 0, 2.5f, 17, 0, 0, 9, 33}, {0, 0, 23, 17, 0, 0, 14, 10}, {0, 0, 23, 17, 0, 0, 33, 17},
    };
    for (const Case &c : cases)
    {
        ExpectScaledAsScalar(src, 33, 33, [&](ISurface &out) {
            ScaleSurfaceBilinear(c.sx, c.sy, c.sw, c.sh, c.dx, c.dy, c.dw, c.dh, src, out);
        });
    }

    // Vector code reads eight columns at a time from one window of source pixels (enlargements), two windows
    // (reductions down to half) or column by column (near the right edge): every scale from half to four times,
    // over a source wide enough for many groups, with areas that start between pixels or reach past either edge.
    CSurface wide;
    ASSERT_FALSE(wide.Init(301, 3, ISurface::BITS_32, 0));
    Randomise(wide, rng);
    // dw runs from 150, about half of the 301 source columns, to 1204, four times them, in steps
    // of 7. The output is dw + 3 wide with the area starting at x 1, so column 0 and the last two
    // columns must keep the fill.
    for (int dw = 150; dw <= 1204; dw += 7)
    {
        for (const float sx : {0.0f, 3.37f, -2.5f})
        {
            // From 3.37 the area ends at the right edge and is 301 - 3.37 = 297.63 wide; from -2.5
            // it is 306 wide and runs to 303.5, past both edges.
            const float sw = sx < 0 ? 306.0f : 301.0f - sx;
            ExpectScaledAsScalar(wide, dw + 3, 4,
                                 [&](ISurface &out) { ScaleSurfaceBilinear(sx, 0, sw, 3, 1, 0, dw, 4, wide, out); });
        }
    }
}

TEST(BlendKernels, OpacityOutsideTheByteRangeIsClamped)
{
    PathGuard guard;
    for (BLEND_PATH path : SupportedPaths())
    {
        ASSERT_TRUE(SetBlendPath(path));
        for (const NamedKernel &kernel : AllKernels())
        {
            SCOPED_TRACE(std::string(kernel.name) + " on path " + std::to_string(path));
            const uint32_t d = Px(10, 100, 250, 7), s = Px(200, 50, 0, 160);
            // 1000 must act as 255 and -40 as 0 for every kernel; kernels whose lambda drops the
            // opacity give equal results either way.
            EXPECT_EQ(BlendOne(kernel.name, d, s, 1000), BlendOne(kernel.name, d, s, 255));
            EXPECT_EQ(BlendOne(kernel.name, d, s, -40), BlendOne(kernel.name, d, s, 0));
        }
    }
}
