// The software surface: pixels in an owned, packed byte buffer.
#include "graphics/CSurface.h"

#include "foundation/ByteOrder.h"
#include "foundation/Log.h"
#include "graphics/FrameSignature.h"

#include <cstring>
#include <new>

namespace tavmere
{

void CSurface::Unlock()
{
    // A lock taken to read while the stage draws is no change.
    if (!CFrameSignature::IsWalking())
    {
        TouchContent();
    }
}

bool CSurface::Init(int width, int height, PIXEL_BITS bits, int flags)
{
    return Reshape(width, height, bits, flags, true);
}

bool CSurface::Reshape(int width, int height, PIXEL_BITS bits, int flags, bool allocate)
{
    TouchContent();
    m_pixels.reset();
    m_width = width;
    m_height = height;
    m_bits = bits;
    m_flags = flags;
    if (bits != BITS_8 && bits != BITS_24 && bits != BITS_32)
    {
        return true;
    }
    // The sides first: only sides within the limit make a product that cannot overflow.
    const bool sidesFit = width >= 0 && height >= 0 && width <= MAX_SIDE && height <= MAX_SIDE;
    const int64_t bytes = sidesFit ? int64_t(GetBytesPerPixel()) * int64_t(width) * int64_t(height) : 0;
    if (!sidesFit || bytes > MAX_BYTES)
    {
        Log(LOG_ERROR, "surface of %d x %d pixels refused: more than %d pixels a side or %lld bytes", width, height,
            MAX_SIDE, static_cast<long long>(MAX_BYTES));
        m_width = 0;
        m_height = 0;
        return true;
    }
    if (!allocate)
    {
        return false;
    }
    // Not cleared: callers that need a blank surface call Clear.
    m_pixels.reset(new (std::nothrow) uint8_t[bytes > 0 ? size_t(bytes) : 1]);
    if (!m_pixels)
    {
        Log(LOG_ERROR, "surface of %d x %d pixels: out of memory", width, height);
        m_width = 0;
        m_height = 0;
        return true;
    }
    return false;
}

uint8_t *CSurface::GetLine(int y)
{
    if (!m_pixels)
    {
        return nullptr;
    }
    switch (m_bits)
    {
    case BITS_8:
        return m_pixels.get() + size_t(y) * size_t(m_width);
    case BITS_24:
    case BITS_32:
        return m_pixels.get() + size_t(y) * size_t(m_width) * 4;
    }
    return nullptr;
}

uint32_t CSurface::GetPixel(const IPoint &p)
{
    const uint8_t *line = GetLine(p.GetY());
    if (!line)
    {
        return 0xFFFFFFFFu;
    }
    const int bpp = GetBytesPerPixel();
    uint8_t bytes[4] = {0, 0, 0, 0};
    std::memcpy(bytes, line + size_t(p.GetX()) * bpp, bpp);
    return ReadLe32(bytes);
}

void CSurface::Fill(uint32_t value)
{
    TouchContent();
    // A surface without a row or a column holds a one-byte placeholder at most: there is no line to fill.
    if (!GetLine(0) || GetWidth() <= 0 || GetHeight() <= 0)
    {
        return;
    }
    uint8_t b[4];
    WriteLe32(b, value);
    const PIXEL_BITS bits = GetPixelBits();
    const int width = GetWidth();
    if (bits != BITS_8 && bits != BITS_24 && bits != BITS_32)
    {
        return;
    }
    // The first line is filled pixel by pixel, the others are copies of it (a screen-sized fill runs every
    // frame of a transition).
    uint8_t *first = GetLine(0);
    const size_t bytes = size_t(width) * GetBytesPerPixel();
    if (bits == BITS_8)
    {
        std::memset(first, b[0], bytes);
    }
    else
    {
        for (int x = 0; x < width; ++x)
        {
            std::memcpy(first + size_t(x) * 4, b, 4);
        }
    }
    for (int y = 1; y < GetHeight(); ++y)
    {
        std::memcpy(GetLine(y), first, bytes);
    }
}

void CSurface::Clear()
{
    TouchContent();
    if (!GetLine(0))
    {
        return;
    }
    const PIXEL_BITS bits = GetPixelBits();
    if (bits != BITS_8 && bits != BITS_24 && bits != BITS_32)
    {
        return;
    }
    for (int y = 0; y < GetHeight(); ++y)
    {
        std::memset(GetLine(y), 0, size_t(GetWidth()) * GetBytesPerPixel());
    }
}

std::shared_ptr<ISurface> CSurfaceFactory::Create()
{
    return std::make_shared<CSurface>();
}

} // namespace tavmere
