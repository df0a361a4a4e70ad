// The OpenGL device's draws: one image layer's quad with its program, textures, samplers and blend state, and
// the vertex buffers a layer's vertices can travel in.
#include "win32/graphics/CGlDevice.h"

#include "graphics/IDisplayObject.h"
#include "win32/graphics/CGlDeviceImpl.h"

#include <cstring>

namespace tavmere
{
using namespace gl_device_detail;

// m_blend caches the blend state: -1 means blending is off, a layer mode means blending is on for
// that mode, and -2 means unknown. Two normal layers in a row make no GL calls for the second one.
void CGlDevice::SetBlend(bool on, int layerMode)
{
    const int wanted = on ? layerMode : -1;
    if (m_blend == wanted)
    {
        return;
    }
    CGlFunctions &gl = *m_gl;
    if (!on)
    {
        gl.glDisable(GL_BLEND);
        m_blend = -1;
        return;
    }
    // Blending is switched on only when coming from off or unknown; moving from one mode to
    // another leaves it on.
    if (m_blend < 0)
    {
        gl.glEnable(GL_BLEND);
    }
    // The destination's alpha: normal and colour-key layers lay theirs over it, the other modes keep it.
    switch (layerMode)
    {
    case IDisplayObject::ADD:
        gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        break;
    // MULTIPLY gives destination colour × source colour, and SCREEN gives source × (1 −
    // destination) + destination. For example, SCREEN with 0.5 over 0.5 gives 0.75.
    case IDisplayObject::MULTIPLY:
        gl.glBlendFuncSeparate(GL_ZERO, GL_SRC_COLOR, GL_ZERO, GL_ONE);
        break;
    case IDisplayObject::SCREEN:
        gl.glBlendFuncSeparate(GL_ONE_MINUS_DST_COLOR, GL_ONE, GL_ZERO, GL_ONE);
        break;
    default:
        gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    }
    m_blend = wanted;
}

void CGlDevice::Draw(const CGlLayerDraw &draw)
{
    // Nothing is drawn, and nothing is reported, without a live image, vertices, a current context
    // and a bound target, or when the layer mode lies outside 0..SCREEN.
    if (draw.image == nullptr || !IsLive(*draw.image) || draw.vertices == nullptr || !Activate() ||
        m_framebuffer == ~0u || draw.layerMode < 0 || draw.layerMode > IDisplayObject::SCREEN)
    {
        return;
    }
    CGlFunctions &gl = *m_gl;
    // The mask applies only when it is live and the vertices carry its u, v; otherwise the layer
    // is drawn unmasked.
    const bool masked = draw.mask != nullptr && IsLive(*draw.mask) && draw.vertexSize >= 36;
    // Each combination of these bits is its own program. For example, a masked colour-key layer in
    // a buffer uses kVariantMask|kVariantKey|kVariantBuffer. ADD and normal layers share program 0
    // and differ only in blend.
    int variant = masked ? kVariantMask : 0;
    variant |= draw.layerMode == IDisplayObject::COLORKEY ? kVariantKey : 0;
    variant |= draw.layerMode == IDisplayObject::MULTIPLY ? kVariantMultiply : 0;
    variant |= draw.layerMode == IDisplayObject::SCREEN ? kVariantScreen : 0;
    variant |= draw.vertexBuffer != 0 ? kVariantBuffer : 0;
    CProgram *program = GetProgram(variant);
    if (program == nullptr)
    {
        return;
    }
    if (m_program != program)
    {
        gl.glUseProgram(program->id);
        m_program = program;
    }
    gl.glUniform2f(program->target, float(m_targetWidth), float(m_targetHeight));
    // The frame is stored bottom row first, so draws into it get the flipped sign.
    gl.glUniform1f(program->flip, m_framebuffer == m_screen.framebuffer ? -1.0f : 1.0f);

    const uint8_t *vertices = static_cast<const uint8_t *>(draw.vertices);
    const size_t size = size_t(draw.vertexSize);
    if (draw.vertexBuffer == 0)
    {
        // Without a buffer, the quad travels as uniforms: x, y come from byte 0 of each vertex, u,
        // v from byte 20, and the mask's u, v from byte 28.
        float quad[16];
        float maskUv[8] = {0};
        uint32_t diffuse = 0;
        for (int i = 0; i < 4; ++i)
        {
            const uint8_t *v = vertices + size * size_t(i);
            std::memcpy(quad + i * 4, v, 8);          // x, y
            std::memcpy(quad + i * 4 + 2, v + 20, 8); // u, v
            if (masked)
                std::memcpy(maskUv + i * 2, v + 28, 8);
        }
        // Only the first vertex's alpha byte is used. For example, 0x80RRGGBB gives 128/255 ≈
        // 0.50.
        std::memcpy(&diffuse, vertices + 16, 4);
        gl.glUniform4fv(program->quad, 4, quad);
        gl.glUniform2fv(program->maskUv, 4, maskUv);
        gl.glUniform1f(program->alpha, float(diffuse >> 24) / 255.0f);
        if (m_array != m_emptyArray)
        {
            gl.glBindVertexArray(m_emptyArray);
            m_array = m_emptyArray;
        }
    }
    else
    {
        if (m_array != m_bufferArray)
        {
            gl.glBindVertexArray(m_bufferArray);
            m_array = m_bufferArray;
        }
        gl.glBindBuffer(GL_ARRAY_BUFFER, draw.vertexBuffer);
        // The buffer is refilled on every draw with four vertices, 112 or 144 bytes. Diffuse is
        // read as GL_BGRA because 0xAARRGGBB is stored with its bytes in the order B, G, R, A.
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size * 4), vertices, GL_STREAM_DRAW);
        const GLsizei stride = GLsizei(size);
        gl.glEnableVertexAttribArray(0);
        gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void *>(0));
        gl.glEnableVertexAttribArray(1);
        gl.glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void *>(16));
        gl.glEnableVertexAttribArray(2);
        gl.glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void *>(20));
        if (size >= 36)
        {
            gl.glEnableVertexAttribArray(3);
            gl.glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void *>(28));
        }
        else
        {
            // This clears the mask attribute that an earlier 36-byte draw left on the shared
            // vertex array.
            gl.glDisableVertexAttribArray(3);
        }
    }

    UseTexture(0, draw.image->texture);
    // The mask is sampled with the same filtering as the image.
    const int sampler = draw.linear ? 1 : 0;
    if (m_samplerUsed[0] != sampler)
    {
        gl.glBindSampler(0, m_samplers[sampler]);
        m_samplerUsed[0] = sampler;
    }
    if (masked)
    {
        UseTexture(1, draw.mask->texture);
        if (m_samplerUsed[1] != sampler)
        {
            gl.glBindSampler(1, m_samplers[sampler]);
            m_samplerUsed[1] = sampler;
        }
    }
    if (variant & kVariantKey)
    {
        // The key is split into its bytes. For example, 0xFF8040 gives (255, 128, 64).
        gl.glUniform3i(program->key, (draw.colorKey >> 16) & 255, (draw.colorKey >> 8) & 255, draw.colorKey & 255);
        gl.glUniform1i(program->linear, draw.linear ? 1 : 0);
    }
    SetBlend(draw.blend, draw.layerMode);
    // The four vertices in order top-left, top-right, bottom-right, bottom-left make two triangles
    // as a fan.
    gl.glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

uint32_t CGlDevice::CreateVertexBuffer()
{
    if (!Activate())
    {
        // A result of 0 matches the "vertices travel with the draw" case of
        // CGlLayerDraw::vertexBuffer.
        return 0;
    }
    GLuint buffer = 0;
    m_gl->glGenBuffers(1, &buffer);
    return buffer;
}

void CGlDevice::DeleteVertexBuffer(uint32_t buffer, unsigned generation)
{
    // A buffer from an earlier generation is never deleted here: it went with the context it was
    // made in.
    if (buffer != 0 && generation == m_generation && m_context != nullptr && Activate())
    {
        m_gl->glDeleteBuffers(1, &buffer);
    }
}

} // namespace tavmere
