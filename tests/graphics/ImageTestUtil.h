// Test helpers for the image loader tests: fixture files (read with ReadFileBytes), log capture.
#pragma once

#include "foundation/TempDirectory.h"
#include "support/LogCapture.h"

#include <cstdint>
#include <string>

namespace tavmere
{
namespace testing
{

inline std::string ImagePath(const std::string &name)
{
    return std::string(TAVMERE_TEST_SOURCE_DIR) + "/graphics/images/" + name;
}

// The rgba8.png fixture with the last byte of its image data's checksum changed: the data itself is intact, so
// the PNG library stops at the checksum ("IDAT: CRC error").
inline std::string PngWithBadChecksum()
{
    std::string png = ReadFileBytes(ImagePath("rgba8.png"));
    const size_t idat = png.find("IDAT");
    if (idat == std::string::npos || idat < 4)
        return std::string();
    uint32_t length = 0;
    for (size_t i = idat - 4; i < idat; ++i)
        length = length << 8 | uint8_t(png[i]);
    if (idat + 4 + length + 4 > png.size())
        return std::string();
    png[idat + 4 + length + 3] ^= 0x01;
    return png;
}

} // namespace testing
} // namespace tavmere
