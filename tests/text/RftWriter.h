// Builds ".rft" pre-rendered font files for the tests: a magic, the dense entry table and the glyph images
// (PNG through the engine's encoder) after it.
#pragma once

#include "graphics/CPng.h"
#include "graphics/CSurface.h"
#include "text/CRenderedFontFile.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{
namespace testing
{

inline void AppendLe32(std::string &out, uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        out += static_cast<char>(value >> (8 * k));
}

// A PNG of a grey (one byte a pixel) or B, G, R, A (four bytes) image, rows top to bottom.
inline std::string EncodePng(int width, int height, bool colour, const std::vector<uint8_t> &pixels)
{
    auto surface = std::make_shared<CSurface>();
    surface->Init(width, height, colour ? ISurface::BITS_32 : ISurface::BITS_8, 0);
    const size_t row = size_t(width) * (colour ? 4 : 1);
    for (int y = 0; y < height; ++y)
        std::copy(pixels.begin() + y * row, pixels.begin() + (y + 1) * row, surface->GetLine(y));
    CPng::COutputBuffer buffer;
    CPng().Encode(surface, buffer, -1);
    return std::string(reinterpret_cast<const char *>(buffer.data.get()), buffer.size);
}

struct CRftWriter
{
    std::string magic = "rft1";
    bool utf8 = false;                    // table of a UTF-8 "rft3" file
    std::map<uint16_t, std::string> data; // code -> entry bytes (code 0: an "rft3" header)

    int Version() const { return magic == "rft0" ? 0 : magic == "rft3" ? 3 : 1; }

    int EntryCount() const
    {
        // The last code of every table is the last entry.
        return CRenderedFontFile::EntryIndex(Version(), utf8, utf8 ? 0xFFFF : 0xF9FC) + 1;
    }

    std::string Build() const
    {
        const int count = EntryCount();
        std::vector<std::pair<uint32_t, uint32_t>> entries(size_t(count), {0, 0});
        std::string body;
        const uint32_t tableEnd = 4 + 8 * uint32_t(count);
        for (const auto &item : data)
        {
            const int index = CRenderedFontFile::EntryIndex(Version(), utf8, item.first);
            if (index < 0)
                continue;
            entries[size_t(index)] = {tableEnd + uint32_t(body.size()), uint32_t(item.second.size())};
            body += item.second;
        }
        std::string file = magic;
        for (const auto &entry : entries)
        {
            AppendLe32(file, entry.first);
            AppendLe32(file, entry.second);
        }
        return file + body;
    }
};

} // namespace testing
} // namespace tavmere
