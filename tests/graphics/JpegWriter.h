// Test helper: encodes pixels as a baseline JPEG with libjpeg's own encoder, to feed the decoder images whose
// pixels the test knows.
#pragma once

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <string>
#include <vector>

namespace tavmere
{
namespace testing
{

// pixels: rows of R, G, B (components 3), C, M, Y, K (components 4) or grey bytes (components 1). Chroma is not
// subsampled, so colours come back close to what went in.
inline std::string EncodeJpeg(int width, int height, int components, const std::vector<uint8_t> &pixels,
                              int quality = 95, bool progressive = false)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 3 ? JCS_RGB : components == 4 ? JCS_CMYK : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (components == 3)
    {
        for (int c = 0; c < 3; ++c)
        {
            cinfo.comp_info[c].h_samp_factor = 1;
            cinfo.comp_info[c].v_samp_factor = 1;
        }
    }
    if (progressive)
    {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height)
    {
        JSAMPROW row = const_cast<uint8_t *>(pixels.data()) + size_t(cinfo.next_scanline) * width * components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::string bytes(reinterpret_cast<char *>(out), size);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

// A progressive JPEG whose last scan (its SOS segment and the coded data up to the end marker) is repeated times
// more: a file a few bytes a scan longer that the decoder must pass over the whole picture for, again and again.
// Markers inside coded data are always stuffed, so the last "FF DA" is the last scan's.
inline std::string RepeatLastScan(const std::string &jpeg, int times)
{
    const size_t last = jpeg.rfind("\xFF\xDA");
    const size_t end = jpeg.rfind("\xFF\xD9");
    if (last == std::string::npos || end == std::string::npos || end < last)
    {
        return jpeg;
    }
    const std::string scan = jpeg.substr(last, end - last);
    std::string out = jpeg.substr(0, end);
    for (int i = 0; i < times; ++i)
    {
        out += scan;
    }
    return out + jpeg.substr(end);
}

} // namespace testing
} // namespace tavmere
