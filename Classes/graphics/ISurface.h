// The pixel surface interface every image of the engine goes through, and the factory that makes surfaces
// of the renderer in use.
#pragma once

#include "foundation/IPoint.h"
#include "foundation/ISize.h"
#include "graphics/FrameSignature.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace tavmere
{

class ISurface : public ISize
{
public:
    // Byte layouts: BITS_8 one byte per pixel; BITS_24 four bytes B, G, R, X (X is not alpha);
    // BITS_32 four bytes B, G, R, A, so a 4-byte pixel read as a little-endian word is 0xAARRGGBB.
    // Rows run from top to bottom.
    enum PIXEL_BITS : int
    {
        BITS_8 = 0,
        BITS_24 = 1,
        BITS_32 = 2,
    };

    // Flag bit 0: the surface is a render target (only stored by software surfaces).
    enum FLAGS
    {
        FLAG_RENDER_TARGET = 1,
    };

    ~ISurface() override = default;
    int GetWidth() const override = 0;
    int GetHeight() const override = 0;
    // True on failure; the surface then has no pixels.
    virtual bool Init(int width, int height, PIXEL_BITS bits, int flags) = 0;
    virtual PIXEL_BITS GetPixelBits() const = 0;
    virtual int GetBytesPerPixel() const = 0;
    virtual int GetPitch() const = 0;
    virtual int GetByteSize() const = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // First byte of row y, null without pixels. The caller keeps y inside 0..height - 1.
    virtual uint8_t *GetLine(int y) = 0;
    // The pixel as 0..255 (BITS_8) or 0xAARRGGBB, 0xFFFFFFFF without pixels. The caller keeps p inside.
    virtual uint32_t GetPixel(const IPoint &p) = 0;
    virtual void Fill(uint32_t value) = 0;
    virtual void Clear() = 0;
    virtual void Commit() = 0;
    virtual void Retire() = 0;

    // Changes with the pixels (made, filled, cleared, unlocked after writing, committed), so that a frame that
    // shows this surface is drawn again when it changed. Versions are never shared between surfaces, not even
    // with one freed long ago at the same address: a surface and its version name one picture for the whole run.
    // Drawing threads may read and touch it at once (two draws from one picture): every access is atomic.
    uint64_t GetContentVersion() const { return m_contentVersion.load(std::memory_order_relaxed); }
    // A surface whose pixels, once shown, are never written again (a glyph page: new glyphs only go to unused
    // cells): what it shows is named by the surface alone, and writing a new part does not change what is shown.
    void SetAppendOnly() { m_appendOnly = true; }
    // Names the pixels a draw from this surface reads: its version, or for an append-only surface its first
    // version, which is as unique.
    uint64_t GetShownVersion() const { return m_appendOnly ? m_firstVersion : GetContentVersion(); }

protected:
    // Counted as a change of the frame after the new version is stored, never before (FrameSignature.h).
    void TouchContent()
    {
        m_contentVersion.store(NextContentVersion(), std::memory_order_relaxed);
        CFrameSignature::NoteChange();
    }

private:
    static uint64_t NextContentVersion();

    std::atomic<uint64_t> m_contentVersion{NextContentVersion()};
    const uint64_t m_firstVersion = m_contentVersion.load(std::memory_order_relaxed);
    bool m_appendOnly = false;
};

class ISurfaceFactory
{
public:
    virtual ~ISurfaceFactory() = default;
    // A new surface without pixels; the caller calls ISurface::Init.
    virtual std::shared_ptr<ISurface> Create() = 0;
};

} // namespace tavmere
