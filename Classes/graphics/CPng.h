// PNG images: decoding into surfaces with libpng, and encoding a surface as PNG into memory (screenshots).
#pragma once

#include "graphics/IImageLoader.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace tavmere
{

class CPng : public IImageLoader
{
public:
    // Where an encoded PNG goes: the file is the first size bytes of data. The array grows by doubling.
    struct COutputBuffer
    {
        std::unique_ptr<uint8_t[]> data;
        size_t capacity = 0;
        size_t size = 0;
    };

    // "png" and "PNG".
    void GetExtensions(std::vector<std::string> &extensions) override;
    // Grey without alpha becomes BITS_8, RGB and palette without transparency BITS_24, everything else BITS_32;
    // 16-bit channels are cut to 8. True on failure; the reason for a PNG that is damaged or cut short is kept
    // for GetFailure (a file without the PNG signature is none of its business).
    bool Load(const std::shared_ptr<ISurface> &surface, const std::shared_ptr<CFile> &file) override;
    std::string GetFailure() const override { return m_failure; }
    // Encodes the surface (BITS_8 grey, BITS_24 RGB, BITS_32 RGBA, 8 bits a channel, no row filters) at the zlib
    // compression level (-1 is zlib's default), with one tEXt chunk per entry before the image data.
    // The buffer is emptied first. True on failure.
    virtual bool EncodeWithText(const std::shared_ptr<ISurface> &surface, COutputBuffer &buffer, int level,
                                const std::map<std::string, std::string> &texts);
    virtual bool Encode(const std::shared_ptr<ISurface> &surface, COutputBuffer &buffer, int level);

private:
    std::string m_failure;
};

} // namespace tavmere
