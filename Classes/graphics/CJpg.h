// JPEG images: decoding into surfaces with libjpeg, optionally with a second greyscale JPEG as the alpha channel.
#pragma once

#include "graphics/IImageLoader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavmere
{

class CJpg : public IImageLoader
{
public:
    // Largest JPEG file read into memory.
    static constexpr int32_t MAX_FILE_BYTES = 256 * 1024 * 1024;
    // The decoding work a JPEG may take, in scans x pixels (a scan being a pass over the whole picture): 2^30, 16
    // scans of an 8192 x 8192 picture. Past it the JPEG is refused with the reason.
    static constexpr int64_t SCAN_PIXEL_BUDGET = int64_t(1) << 30;
    // Tests: another budget for every decoder; the one before.
    static int64_t SetScanPixelBudget(int64_t budget);

    // "jpg", "jpeg", "JPG", "JPEG".
    void GetExtensions(std::vector<std::string> &extensions) override;
    // Reads the rest of the file and decodes it without a mask. True on failure; the reason for a JPEG that is
    // damaged, of a kind not read (CMYK, 12-bit) or past the decoding budget, or whose decoding a quit stopped, is
    // kept for GetFailure, not logged.
    bool Load(const std::shared_ptr<ISurface> &surface, const std::shared_ptr<CFile> &file) override;
    std::string GetFailure() const override { return m_failure; }
    // Colour images become BITS_24 (BITS_32 with a mask, whose grey values become the alpha bytes), grey images
    // without a mask BITS_8. The mask must be a greyscale JPEG of the image's size. True on failure (logged),
    // and without touching the surface when the data is not a JPEG at all.
    virtual bool Decode(const std::shared_ptr<ISurface> &surface, const uint8_t *data, size_t size, const uint8_t *mask,
                        size_t maskSize);

private:
    // Decode without the log line: the reason of a failure goes to m_failure ("" when the data is no JPEG).
    bool DecodeQuietly(const std::shared_ptr<ISurface> &surface, const uint8_t *data, size_t size, const uint8_t *mask,
                       size_t maskSize);

    std::string m_failure;
    // The decoded mask, kept between decodes and only grown; a CJpg is therefore not reentrant.
    std::vector<uint8_t> m_scratch;
};

} // namespace tavmere
