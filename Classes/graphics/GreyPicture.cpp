// Opaque colour copies of grey pictures for the layers that show them.
#include "graphics/GreyPicture.h"

#include "graphics/CSurface.h"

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

std::string GreyInColourRefusal(const ISurface &grey)
{
    if (int64_t(grey.GetWidth()) * int64_t(grey.GetHeight()) * 4 <= CSurface::MAX_BYTES)
    {
        return std::string();
    }
    return "a grey picture of " + std::to_string(grey.GetWidth()) + " x " + std::to_string(grey.GetHeight()) +
           " pixels is not shown: shown in colour it would take more than " + std::to_string(CSurface::MAX_BYTES) +
           " bytes";
}

std::shared_ptr<ISurface> ShownPicture(ISurfaceFactory &factory, const std::shared_ptr<ISurface> &picture,
                                       std::string *refusal)
{
    if (!picture || picture->GetPixelBits() != ISurface::BITS_8)
    {
        return picture;
    }
    // Asked before the copy is made, so that no other line tells of a surface the author never asked for.
    const std::string tooLarge = GreyInColourRefusal(*picture);
    if (!tooLarge.empty())
    {
        if (refusal)
        {
            *refusal = tooLarge;
        }
        return nullptr;
    }
    std::shared_ptr<ISurface> colour = factory.Create();
    if (!colour || CopyGreyAsColour(*picture, *colour))
    {
        return nullptr;
    }
    return colour;
}

} // namespace tavmere
