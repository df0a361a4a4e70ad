// The software layer's sampling of a transformed picture: pixel centres mapped back onto the picture, bilinear
// weights of 8 bits that sum to one exactly (so that a sample on a pixel's centre is that pixel), edges repeated.
#include "graphics/LayerSampling.h"

#include "graphics/CSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tavmere
{

namespace
{

constexpr int64_t kOne = 65536;
constexpr int64_t kHalf = 32768;

// 16.16 fixed point of a value, rounded, kept in 64 bits so that stepping over a large image cannot overflow.
int64_t ToFixed(double value)
{
    const double scaled = value * 65536.0;
    if (std::isnan(scaled))
        return 0;
    const double limit = 4.0e15;
    return static_cast<int64_t>(std::llround(std::max(-limit, std::min(limit, scaled))));
}

bool IsUnitOrZero(float value)
{
    return value == 0.0f || value == 1.0f || value == -1.0f;
}

// The four weights of a bilinear sample, fractions in 256ths; they sum to 65536.
struct CWeights
{
    int w00, w10, w01, w11;

    CWeights(int fx, int fy) : w00((256 - fx) * (256 - fy)), w10(fx * (256 - fy)), w01((256 - fx) * fy), w11(fx * fy) {}

    int Mix(int v00, int v10, int v01, int v11) const
    {
        return (v00 * w00 + v10 * w10 + v01 * w01 + v11 * w11 + int(kHalf)) >> 16;
    }
};

// A position's lower neighbour and the rounded 8-bit fraction towards the upper one (a fraction that rounds to a
// whole pixel moves to that pixel).
void Split(int64_t position, int64_t &whole, int &fraction)
{
    const int64_t f = position - kHalf;
    whole = f >> 16;
    fraction = static_cast<int>(((f & (kOne - 1)) + 128) >> 8);
    if (fraction == 256)
    {
        ++whole;
        fraction = 0;
    }
}

} // namespace

std::shared_ptr<CSurface> SampleLayerPicture(const CLayerSampling &s)
{
    const CMatrix2D &inv = s.inverse;
    if (!s.picture || s.width <= 0 || s.height <= 0 || s.right < s.left || s.bottom < s.top ||
        !std::isfinite(inv.GetA()) || !std::isfinite(inv.GetB()) || !std::isfinite(inv.GetC()) ||
        !std::isfinite(inv.GetD()) || !std::isfinite(inv.GetTx()) || !std::isfinite(inv.GetTy()))
        return nullptr;
    ISurface &picture = *s.picture;
    ISurface *mask = s.mask;
    const bool opaque = picture.GetPixelBits() == ISurface::BITS_24;
    auto image = std::make_shared<CSurface>();
    if (image->Init(s.destination.GetWidth(), s.destination.GetHeight(),
                    s.clearOutside ? ISurface::BITS_32 : picture.GetPixelBits(), 0))
        return nullptr;
    const int J = picture.GetBytesPerPixel();

    // The first pixel's centre, and the steps along a row and down a column.
    const double x0 = double(s.destination.GetX()) + 0.5;
    const double y0 = double(s.destination.GetY()) + 0.5;
    const int64_t startX = ToFixed(double(inv.GetA()) * x0 + double(inv.GetB()) * y0 + double(inv.GetTx()));
    const int64_t startY = ToFixed(double(inv.GetC()) * x0 + double(inv.GetD()) * y0 + double(inv.GetTy()));
    const int64_t stepA = ToFixed(inv.GetA());
    const int64_t stepB = ToFixed(inv.GetB());
    const int64_t stepC = ToFixed(inv.GetC());
    const int64_t stepD = ToFixed(inv.GetD());
    // Along the axes (moved, mirrored, enlarged, turned by quarter turns) the destination holds only pixels whose
    // centres lie on the picture: a centre the rounding puts a hair beyond its edge takes the edge pixel. Turned by
    // other angles, the pixels beyond the outline stay clear.
    const bool alongAxes = (stepB == 0 && stepC == 0) || (stepA == 0 && stepD == 0);
    // Moved by whole pixels, mirrored or turned by quarter turns, every centre falls on a pixel's centre: the
    // picture's pixels are taken as they are.
    bool smooth = s.smooth;
    if (alongAxes && IsUnitOrZero(inv.GetA()) && IsUnitOrZero(inv.GetB()) && IsUnitOrZero(inv.GetC()) &&
        IsUnitOrZero(inv.GetD()) && ((startX - kHalf) & (kOne - 1)) == 0 && ((startY - kHalf) & (kOne - 1)) == 0)
        smooth = false;
    const int64_t limitX = int64_t(s.width) * kOne;
    const int64_t limitY = int64_t(s.height) * kOne;

    const int outWidth = image->GetWidth();
    const int outHeight = image->GetHeight();
    picture.Lock();
    if (mask)
        mask->Lock();
    image->Lock();
    // The source's lines are looked up once, not for every sample.
    const int surfaceHeight = picture.GetHeight();
    std::vector<const uint8_t *> lines(static_cast<size_t>(surfaceHeight));
    std::vector<const uint8_t *> maskLines(mask ? static_cast<size_t>(surfaceHeight) : 0u);
    for (int y = 0; y < surfaceHeight; ++y)
    {
        lines[size_t(y)] = picture.GetLine(y);
        if (mask)
            maskLines[size_t(y)] = mask->GetLine(y);
    }
    const int channels = (mask || s.clearOutside) ? 3 : J;
    for (int r = 0; r < outHeight; ++r)
    {
        uint8_t *out = image->GetLine(r);
        int64_t X = startX + r * stepB;
        int64_t Y = startY + r * stepD;
        for (int c = 0; c < outWidth; ++c, X += stepA, Y += stepC, out += J)
        {
            int64_t U = X, V = Y;
            if (U < 0 || U >= limitX || V < 0 || V >= limitY)
            {
                if (!alongAxes)
                {
                    std::fill(out, out + J, uint8_t(0));
                    continue;
                }
                U = std::clamp<int64_t>(U, 0, limitX - 1);
                V = std::clamp<int64_t>(V, 0, limitY - 1);
            }
            // The pixel the centre falls in; a clip reaching beyond the surface has nothing there.
            const int64_t px = s.originX + (U >> 16);
            const int64_t py = s.originY + (V >> 16);
            if (px < s.left || px > s.right || py < s.top || py > s.bottom)
            {
                std::fill(out, out + J, uint8_t(0));
                continue;
            }
            if (!smooth)
            {
                const uint8_t *p = lines[size_t(py)] + px * J;
                std::copy(p, p + J, out);
                if (mask)
                {
                    const int m = maskLines[size_t(py)][px];
                    out[3] = static_cast<uint8_t>((opaque ? 255 : p[3]) * (m + 1) >> 8);
                }
                else if (s.clearOutside)
                {
                    out[3] = 255;
                }
                continue;
            }
            int64_t wx, wy;
            int fx, fy;
            Split(U, wx, fx);
            Split(V, wy, fy);
            const int ix0 = static_cast<int>(std::clamp<int64_t>(s.originX + wx, s.left, s.right));
            const int ix1 = static_cast<int>(std::clamp<int64_t>(s.originX + wx + 1, s.left, s.right));
            const int iy0 = static_cast<int>(std::clamp<int64_t>(s.originY + wy, s.top, s.bottom));
            const int iy1 = static_cast<int>(std::clamp<int64_t>(s.originY + wy + 1, s.top, s.bottom));
            const CWeights weights(fx, fy);
            const uint8_t *s00 = lines[size_t(iy0)] + ix0 * J;
            const uint8_t *s10 = lines[size_t(iy0)] + ix1 * J;
            const uint8_t *s01 = lines[size_t(iy1)] + ix0 * J;
            const uint8_t *s11 = lines[size_t(iy1)] + ix1 * J;
            for (int k = 0; k < channels; ++k)
                out[k] = static_cast<uint8_t>(weights.Mix(s00[k], s10[k], s01[k], s11[k]));
            if (mask)
            {
                const int a = opaque ? 255 : weights.Mix(s00[3], s10[3], s01[3], s11[3]);
                const int m = weights.Mix(maskLines[size_t(iy0)][ix0], maskLines[size_t(iy0)][ix1],
                                          maskLines[size_t(iy1)][ix0], maskLines[size_t(iy1)][ix1]);
                out[3] = static_cast<uint8_t>(a * (m + 1) >> 8);
            }
            else if (s.clearOutside)
            {
                out[3] = 255;
            }
        }
    }
    image->Unlock();
    if (mask)
        mask->Unlock();
    picture.Unlock();
    image->Commit();
    return image;
}

} // namespace tavmere
