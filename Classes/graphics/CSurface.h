// The software surface: pixels in an owned, packed byte buffer. Renderer surfaces derive from it.
#pragma once

#include "graphics/ISurface.h"

#include <memory>

namespace tavmere
{

class CSurface : public ISurface
{
public:
    // Largest side and largest pixel buffer a surface accepts. Images are outside input: a header may claim
    // any size, and the buffer must fit in memory and in the int byte counts of the interface.
    static constexpr int MAX_SIDE = 16384;
    static constexpr int64_t MAX_BYTES = 256LL * 1024 * 1024;

    CSurface() = default;
    ~CSurface() override = default;

    CSurface(const CSurface &) = delete;
    CSurface &operator=(const CSurface &) = delete;

    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    bool Init(int width, int height, PIXEL_BITS bits, int flags) override;
    PIXEL_BITS GetPixelBits() const override { return m_bits; }
    int GetBytesPerPixel() const override { return m_bits == BITS_8 ? 1 : 4; }
    int GetPitch() const override { return GetBytesPerPixel() * m_width; }
    int GetByteSize() const override { return GetBytesPerPixel() * m_width * m_height; }
    void Lock() override {}
    void Unlock() override;
    uint8_t *GetLine(int y) override;
    uint32_t GetPixel(const IPoint &p) override;
    void Fill(uint32_t value) override;
    void Clear() override;
    void Commit() override { TouchContent(); }
    void Retire() override {}

    int GetFlags() const { return m_flags; }

protected:
    // Init's checks and bookkeeping; without allocate the surface keeps no pixels of its own (a render target
    // whose pixels live in the GPU).
    bool Reshape(int width, int height, PIXEL_BITS bits, int flags, bool allocate);

private:
    std::unique_ptr<uint8_t[]> m_pixels;
    int m_width = 0;
    int m_height = 0;
    PIXEL_BITS m_bits = BITS_32;
    int m_flags = 0;
};

class CSurfaceFactory : public ISurfaceFactory
{
public:
    std::shared_ptr<ISurface> Create() override;
};

} // namespace tavmere
