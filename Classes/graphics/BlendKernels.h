// The software path's pixel blending: the eighteen blit kernels of the layer modes, tiling and bilinear
// scaling. All arithmetic is integer and divides by 256 with an arithmetic shift, never by 255.
#pragma once

#include "foundation/CBlitRect.h"
#include "graphics/ISurface.h"

#include <cstddef>
#include <cstdint>

namespace tavmere
{

// Each kernel copies or blends the width x height block at (srcX, srcY) of src onto (dstX, dstY) of dst. Both
// surfaces need 4-byte pixels (B, G, R, A); otherwise nothing is drawn. The block is clipped to both surfaces,
// and opacity to 0..255. Only BlitCopy writes the destination's fourth byte.
void BlitCopy(ISurface &dst, ISurface &src, const CBlitRect &rect);
void BlitCopyOpacity(ISurface &dst, ISurface &src, const CBlitRect &rect, int opacity);
void BlitAlpha(ISurface &dst, ISurface &src, const CBlitRect &rect);
void BlitAlphaOpacity(ISurface &dst, ISurface &src, const CBlitRect &rect, int opacity);
void BlitAdd(ISurface &dst, ISurface &src, const CBlitRect &rect);
void BlitAddOpacity(ISurface &dst, ISurface &src, const CBlitRect &rect, int opacity);
void BlitAddAlpha(ISurface &dst, ISurface &src, const CBlitRect &rect);
void BlitAddAlphaOpacity(ISurface &dst, ISurface &src, const CBlitRect &rect, int opacity);
void BlitMultiply(ISurface &dst, ISurface &src, const CBlitRect &rect);
void BlitMultiplyOpacity(ISurface &dst, ISurface &src, const CBlitRect &rect, int opacity);
void BlitMultiplyAlpha(ISurface &dst, ISurface &src, const CBlitRect &rect);
void BlitMultiplyAlphaOpacity(ISurface &dst, ISurface &src, const CBlitRect &rect, int opacity);
void BlitScreen(ISurface &dst, ISurface &src, const CBlitRect &rect);
void BlitScreenOpacity(ISurface &dst, ISurface &src, const CBlitRect &rect, int opacity);
void BlitScreenAlpha(ISurface &dst, ISurface &src, const CBlitRect &rect);
void BlitScreenAlphaOpacity(ISurface &dst, ISurface &src, const CBlitRect &rect, int opacity);
// key is compared with a source pixel's colour as red * 65536 + green * 256 + blue; matching pixels are skipped.
void BlitColorKey(ISurface &dst, ISurface &src, const CBlitRect &rect, int key);
void BlitColorKeyOpacity(ISurface &dst, ISurface &src, const CBlitRect &rect, int opacity, int key);

// How a layer's picture is blended: alpha when it has a mask or 32-bit pixels, opaque for 24-bit pixels
// without a mask, 8-bit pictures are never drawn.
enum BLIT_SOURCE
{
    BLIT_SOURCE_OPAQUE = 0,
    BLIT_SOURCE_ALPHA = 1,
    BLIT_SOURCE_8BIT = 2,
};

BLIT_SOURCE GetBlitSource(ISurface::PIXEL_BITS bits, bool hasMask);

// Draws with the kernel that the layer mode (0 normal, 1 add, 2 multiply, 3 colour key, 4 screen), the source
// kind and the opacity choose (255 the plain kernel, anything else the Opacity one). False when the combination
// draws nothing.
bool BlitLayer(ISurface &dst, ISurface &src, const CBlitRect &rect, int layerMode, BLIT_SOURCE source, int opacity,
               int key);
// As BlitLayer for a 24- or 32-bit picture under an 8-bit mask of its size, without a masked copy of the picture:
// every source pixel blends with alpha = its fourth byte (255 for a 24-bit picture, which has no alpha) x
// (mask + 1) / 256, the alpha a masked copy would hold.
// False when the mode draws nothing; a mask of another format or size draws nothing either.
bool BlitLayerMasked(ISurface &dst, ISurface &src, ISurface &mask, const CBlitRect &rect, int layerMode, int opacity,
                     int key);

// Copies rows bytes long from src to dst (each with its own pitch), in bands on the drawing threads, past the
// processor's caches where it can: for memory another process reads next (a window's shared memory), which then
// finds the bytes in memory instead of in the caches of this process's cores. top is the first row's place on the
// target, for the bands. The bytes are all in place when it returns.
void StreamRows(uint8_t *dst, size_t dstPitch, const uint8_t *src, size_t srcPitch, int top, int rows, size_t bytes);

// Fills dst with copies of src's rows repeated from its top-left corner, byte for byte (same formats expected).
void TileSurface(ISurface &dst, ISurface &src);

// Scales the source area (in source pixels) into the dstW x dstH area at (dstX, dstY) with bilinear sampling in
// 16.16 fixed point; a reduction below half on either axis halves both axes first. 4-byte pixels only.
void ScaleSurfaceBilinear(float srcX, float srcY, float srcW, float srcH, float dstX, float dstY, int dstW, int dstH,
                          ISurface &src, ISurface &dst);

// Which row code the kernels run: the portable scalar code (the reference the vector code must match bit for bit),
// SSE2 (every x86-64) or AVX2 (chosen at start when the processor has it).
enum BLEND_PATH
{
    BLEND_PATH_SCALAR = 0,
    BLEND_PATH_SSE2 = 1,
    BLEND_PATH_AVX2 = 2,
};

bool IsBlendPathSupported(BLEND_PATH path);
// False (and no change) when the processor lacks it.
bool SetBlendPath(BLEND_PATH path);
BLEND_PATH GetBlendPath();

} // namespace tavmere
