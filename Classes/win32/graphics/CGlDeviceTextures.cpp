// The OpenGL device's textures and framebuffers: pictures and render targets, the frame that every frame is
// drawn into, binding a target, clearing it, presenting the frame and reading it back.
#include "win32/graphics/CGlDevice.h"

#include "win32/graphics/CGlDeviceImpl.h"
#include "win32/graphics/GpuErrorText.h"

namespace tavmere
{
namespace
{

// Internal format for glTexImage2D, plus the client layout used both when creating and when
// uploading.
struct CFormat
{
    GLint internalFormat;
    GLenum format;
};

// BITS_24's fourth byte is dropped (the texture reads alpha 1); BITS_8 is a red texture read back as alpha.
CFormat FormatOf(ISurface::PIXEL_BITS bits)
{
    switch (bits)
    {
    case ISurface::BITS_8:
        return {GL_R8, GL_RED};
    case ISurface::BITS_24:
        return {GL_RGB8, GL_BGRA};
    // BITS_32 lands here; CreateTexture rejects any other depth before calling.
    default:
        return {GL_RGBA8, GL_BGRA};
    }
}

} // namespace

// m_textures caches the name bound on each unit, so that binding the same texture again makes no
// GL calls.
void CGlDevice::UseTexture(int unit, uint32_t texture)
{
    if (m_textures[unit] == texture)
    {
        return;
    }
    m_gl->glActiveTexture(GL_TEXTURE0 + unit);
    m_gl->glBindTexture(GL_TEXTURE_2D, texture);
    m_textures[unit] = texture;
}

// out is reset first, so every early return leaves the caller with an empty handle. The result is
// 0 on success, otherwise a GL error or status or a GPU_ERROR code.
uint32_t CGlDevice::CreateTexture(int width, int height, ISurface::PIXEL_BITS bits, bool renderTarget, CGlTexture &out)
{
    out = CGlTexture();
    if (!Activate())
    {
        return GPU_ERROR_NO_DEVICE;
    }
    if (width <= 0 || height <= 0 ||
        (bits != ISurface::BITS_8 && bits != ISurface::BITS_24 && bits != ISurface::BITS_32))
    {
        return GL_INVALID_VALUE;
    }
    if (width > m_maxTextureSize || height > m_maxTextureSize)
    {
        return GPU_ERROR_TOO_LARGE;
    }
    CGlFunctions &gl = *m_gl;
    // The result is dropped here, so the later TakeError reflects only the calls below.
    TakeError();
    const CFormat format = FormatOf(bits);
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    UseTexture(0, texture);
    // Null data allocates storage without contents; render targets are cleared below.
    gl.glTexImage2D(GL_TEXTURE_2D, 0, format.internalFormat, width, height, 0, format.format, GL_UNSIGNED_BYTE,
                    nullptr);
    // With only level 0 defined, the default mipmap minification filter would leave the texture
    // incomplete. MAX_LEVEL 0 and NEAREST avoid that.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (bits == ISurface::BITS_8)
    {
        // The shader reads an 8-bit texture as (0, 0, 0, byte), so a mask adds no colour and
        // supplies only alpha.
        const GLint swizzle[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
        gl.glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    uint32_t error = TakeError();
    GLuint framebuffer = 0;
    if (error == 0 && renderTarget)
    {
        // ~0u marks nothing bound; it is restored as the default framebuffer 0.
        const uint32_t previous = m_framebuffer;
        gl.glGenFramebuffers(1, &framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        const GLenum status = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE)
        {
            // A status such as GL_FRAMEBUFFER_UNSUPPORTED becomes the returned error.
            error = status;
        }
        else
        {
            gl.glClearColor(0, 0, 0, 0);
            gl.glClear(GL_COLOR_BUFFER_BIT);
        }
        // Drawing goes on where it went (the viewport was not touched).
        gl.glBindFramebuffer(GL_FRAMEBUFFER, previous == ~0u ? 0 : previous);
        // Keeps the first error.
        error = error != 0 ? error : TakeError();
    }
    out.texture = texture;
    out.framebuffer = framebuffer;
    out.width = width;
    out.height = height;
    out.bits = bits;
    out.generation = m_generation;
    if (error != 0)
    {
        // out is filled in first so that DeleteTexture frees both names; it then leaves out empty.
        DeleteTexture(out);
    }
    return error;
}

// The handle is always reset, even when it is not live or no device is active.
void CGlDevice::DeleteTexture(CGlTexture &texture)
{
    if (IsLive(texture) && Activate())
    {
        if (texture.framebuffer != 0)
        {
            m_gl->glDeleteFramebuffers(1, &texture.framebuffer);
            if (m_framebuffer == texture.framebuffer)
            {
                // Drawing goes nowhere until the next target is bound.
                m_framebuffer = ~0u;
            }
        }
        // GL may hand a deleted name out again, so cached bindings are zeroed; otherwise
        // UseTexture would skip binding the new texture.
        for (uint32_t &bound : m_textures)
        {
            if (bound == texture.texture)
                bound = 0;
        }
        m_gl->glDeleteTextures(1, &texture.texture);
    }
    texture = CGlTexture();
}

void CGlDevice::Upload(const CGlTexture &texture, const uint8_t *pixels)
{
    if (!IsLive(texture) || pixels == nullptr || !Activate())
    {
        return;
    }
    UseTexture(0, texture.texture);
    // 8-bit rows are tightly packed: a width of 3 gives 3-byte rows, which alignment 4 would read
    // as 4. Four-byte pixels always give aligned rows.
    m_gl->glPixelStorei(GL_UNPACK_ALIGNMENT, texture.bits == ISurface::BITS_8 ? 1 : 4);
    // Replaces the whole texture. pixels must hold width * height pixels, at 4 bytes each for both
    // 24 and 32 bits.
    m_gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture.width, texture.height, FormatOf(texture.bits).format,
                          GL_UNSIGNED_BYTE, pixels);
}

uint32_t CGlDevice::CreateScreen(int width, int height)
{
    // The old frame is freed first, so on failure m_screen is empty.
    DeleteScreen();
    return CreateTexture(width, height, ISurface::BITS_32, true, m_screen);
}

void CGlDevice::DeleteScreen()
{
    DeleteTexture(m_screen);
}

// The viewport is reset only when the size changes. Switching between two 256x256 targets changes
// only the binding.
void CGlDevice::BindFramebuffer(uint32_t framebuffer, int width, int height)
{
    if (m_framebuffer != framebuffer)
    {
        m_gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        m_framebuffer = framebuffer;
    }
    if (m_targetWidth != width || m_targetHeight != height)
    {
        m_gl->glViewport(0, 0, width, height);
        m_targetWidth = width;
        m_targetHeight = height;
    }
}

void CGlDevice::BindTarget(const CGlTexture *target)
{
    if (!Activate())
    {
        return;
    }
    // Falls back to the frame when target is null, not live, or has no framebuffer.
    const CGlTexture &t = target != nullptr && IsLive(*target) && target->framebuffer != 0 ? *target : m_screen;
    if (IsLive(t))
    {
        BindFramebuffer(t.framebuffer, t.width, t.height);
    }
}

void CGlDevice::Clear(uint32_t argb)
{
    // ~0u follows Present or the deletion of the bound target, and Clear then does nothing.
    if (!Activate() || m_framebuffer == ~0u)
    {
        return;
    }
    // 0x80FF0000 gives r 1, g 0, b 0 and a 128 / 255, about 0.502.
    auto channel = [argb](int shift) { return float((argb >> shift) & 255u) / 255.0f; };
    m_gl->glClearColor(channel(16), channel(8), channel(0), channel(24));
    m_gl->glClear(GL_COLOR_BUFFER_BIT);
}

void CGlDevice::Present()
{
    if (!IsLive(m_screen) || !Activate())
    {
        return;
    }
    int width = m_screen.width;
    int height = m_screen.height;
    // width and height start at the frame's size and are passed by reference for the window's
    // drawable size.
    platform::GetGlDrawableSize(m_context, width, height);
    CGlFunctions &gl = *m_gl;
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_screen.framebuffer);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const bool sameSize = width == m_screen.width && height == m_screen.height;
    // The frame is stored the window's way up, so that the same size is a plain copy.
    gl.glBlitFramebuffer(0, 0, m_screen.width, m_screen.height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                         sameSize ? GL_NEAREST : GL_LINEAR);
    // The read and draw bindings now differ, so the cache is marked unknown; the next
    // BindFramebuffer rebinds both.
    m_framebuffer = ~0u;
    platform::SwapGlWindow(m_context);
}

uint32_t CGlDevice::ReadScreen(uint8_t *pixels)
{
    if (!IsLive(m_screen) || !Activate())
    {
        return GPU_ERROR_NO_DEVICE;
    }
    TakeError();
    m_gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_screen.framebuffer);
    // pixels needs width * height * 4 bytes. The frame is stored the window's way up, so the first
    // row read is the window's bottom row.
    m_gl->glReadPixels(0, 0, m_screen.width, m_screen.height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    // Restores reading from the cached target, or 0 when nothing is bound.
    m_gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer == ~0u ? 0 : m_framebuffer);
    return TakeError();
}

} // namespace tavmere
