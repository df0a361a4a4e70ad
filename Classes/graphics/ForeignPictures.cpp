// The signatures of the picture formats the engine does not read.
#include "graphics/ForeignPictures.h"

#include <cstring>

namespace tavmere
{

namespace
{

bool StartsWith(const uint8_t *head, size_t size, size_t at, const char *bytes, size_t count)
{
    return size >= at + count && std::memcmp(head + at, bytes, count) == 0;
}

uint32_t LittleEndian32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

const char *ForeignPictureKind(const uint8_t *head, size_t size)
{
    if (head == nullptr)
    {
        return nullptr;
    }
    if (StartsWith(head, size, 0, "GIF87a", 6) || StartsWith(head, size, 0, "GIF89a", 6))
    {
        return "a GIF picture";
    }
    if (StartsWith(head, size, 0, "RIFF", 4) && StartsWith(head, size, 8, "WEBP", 4))
    {
        return "a WebP picture";
    }
    // "BM" alone begins too many other files: the size of the header that follows the file header (at byte 14) is
    // one of the few that Windows and OS/2 bitmaps have.
    if (StartsWith(head, size, 0, "BM", 2) && size >= 18)
    {
        const uint32_t info = LittleEndian32(head + 14);
        if (info == 12 || info == 16 || info == 40 || info == 52 || info == 56 || info == 64 || info == 108 ||
            info == 124)
        {
            return "a BMP picture";
        }
    }
    if (StartsWith(head, size, 0, "II*\0", 4) || StartsWith(head, size, 0, "MM\0*", 4))
    {
        return "a TIFF picture";
    }
    // ISO media files: a box of type "ftyp" whose major brand names the kind.
    if (StartsWith(head, size, 4, "ftyp", 4))
    {
        if (StartsWith(head, size, 8, "avif", 4) || StartsWith(head, size, 8, "avis", 4))
        {
            return "an AVIF picture";
        }
        if (StartsWith(head, size, 8, "heic", 4) || StartsWith(head, size, 8, "heix", 4) ||
            StartsWith(head, size, 8, "mif1", 4) || StartsWith(head, size, 8, "msf1", 4))
        {
            return "a HEIF picture";
        }
    }
    if (StartsWith(head, size, 0, "\xFF\x0A", 2) || StartsWith(head, size, 0, "\0\0\0\x0CJXL \r\n\x87\n", 12))
    {
        return "a JPEG XL picture";
    }
    if (StartsWith(head, size, 0, "\0\0\0\x0CjP  \r\n\x87\n", 12) || StartsWith(head, size, 0, "\xFF\x4F\xFF\x51", 4))
    {
        return "a JPEG 2000 picture";
    }
    return nullptr;
}

} // namespace tavmere
