// Opaque colour copies of grey pictures for the layers that show them.
#include "graphics/GreyPicture.h"

#include <cstdint>

namespace tavmere
{

bool CopyGreyAsColour(ISurface &grey, ISurface &colour)
{
    const int width = grey.GetWidth();
    const int height = grey.GetHeight();
    if (grey.GetPixelBits() != ISurface::BITS_8 || width <= 0 || height <= 0 ||
        colour.Init(width, height, ISurface::BITS_24, 0))
    {
        return true;
    }
    grey.Lock();
    colour.Lock();
    bool failed = false;
    for (int y = 0; y < height && !failed; ++y)
    {
        const uint8_t *in = grey.GetLine(y);
        uint8_t *out = colour.GetLine(y);
        failed = in == nullptr || out == nullptr;
        if (failed)
        {
            break;
        }
        // B, G, R, X: the fourth byte is no alpha; 255 keeps the copy the same as a fill with an opaque colour.
        for (int x = 0; x < width; ++x, out += 4)
        {
            out[0] = out[1] = out[2] = in[x];
            out[3] = 0xFF;
        }
    }
    colour.Commit();
    colour.Unlock();
    grey.Unlock();
    return failed;
}

std::shared_ptr<ISurface> ShownPicture(ISurfaceFactory &factory, const std::shared_ptr<ISurface> &picture)
{
    if (!picture || picture->GetPixelBits() != ISurface::BITS_8)
    {
        return picture;
    }
    std::shared_ptr<ISurface> colour = factory.Create();
    if (!colour || CopyGreyAsColour(*picture, *colour))
    {
        return nullptr;
    }
    return colour;
}

} // namespace tavmere
