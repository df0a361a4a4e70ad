// Image loaders for tests that need images of known sizes without files: the name "WxH" loads as a BITS_32
// surface of that size and "WxH/8" as a BITS_8 one, every pixel 0x80808080 (or 0x80); any other name fails.
#pragma once

#include "graphics/CImageLoaders.h"
#include "graphics/ISurface.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{

class CSizedImageLoaders : public CImageLoaders
{
public:
    CSizedImageLoaders() : CImageLoaders(nullptr) {}

    bool LoadFile(const std::shared_ptr<ISurface> &surface, const std::string &name) override
    {
        loads.push_back(name);
        int width = 0, height = 0, bits = 32;
        if (!surface || std::sscanf(name.c_str(), "%dx%d/%d", &width, &height, &bits) < 2)
            return true;
        const ISurface::PIXEL_BITS format = bits == 8 ? ISurface::BITS_8 : ISurface::BITS_32;
        if (surface->Init(width, height, format, 0))
            return true;
        surface->Fill(format == ISurface::BITS_8 ? 0x80u : 0x80808080u);
        return false;
    }

    std::vector<std::string> loads;
};

} // namespace test
} // namespace tavmere
