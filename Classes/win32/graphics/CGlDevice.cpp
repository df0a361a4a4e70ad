// The GPU renderer's OpenGL device: its context, the objects made with it and the state it keeps bound. Shaders
// are in CGlDeviceShaders.cpp, textures and the frame in CGlDeviceTextures.cpp, the layers' draws in
// CGlDeviceDraw.cpp.
#include "win32/graphics/CGlDevice.h"

#include "win32/graphics/CGlDeviceImpl.h"
#include "win32/graphics/GpuErrorText.h"

namespace tavmere
{

CGlDevice::CGlDevice() : m_gl(std::make_unique<CGlFunctions>()) {}

CGlDevice::~CGlDevice()
{
    Destroy();
}

platform::WindowHandle CGlDevice::GetWindow() const
{
    return platform::GetGlContextWindow(m_context);
}

uint32_t CGlDevice::Create(platform::WindowHandle window, std::string &detail)
{
    // Any earlier context goes first, so calling Create again replaces the device instead of
    // leaking a second context.
    Destroy();
    if (!platform::CanCreateGlContext(window, detail))
    {
        return GPU_ERROR_NOT_AVAILABLE;
    }
    // A context that reports resets is asked for first; m_robust stays true only if that attempt
    // succeeds, so after the plain fallback GetResetStatus answers 0.
    platform::GlContextRequest request;
    request.robust = true;
    m_context = platform::CreateGlContext(window, request, detail);
    m_robust = m_context != nullptr;
    if (m_context == nullptr)
    {
        request.robust = false;
        m_context = platform::CreateGlContext(window, request, detail);
    }
    if (m_context == nullptr)
    {
        return GPU_ERROR_NO_CONTEXT;
    }
    // Load names the first function it could not find, or gives null; the context is then dropped
    // so IsCreated is false again.
    if (const char *missing = m_gl->Load())
    {
        detail = std::string("no ") + missing;
        Destroy();
        return GPU_ERROR_FUNCTIONS;
    }
    // Raised before any object is made, so textures of an earlier context fail IsLive from here
    // on, even if CreateObjects then fails.
    ++m_generation;
    if (!CreateObjects(detail))
    {
        Destroy();
        return GPU_ERROR_SHADER;
    }
    return 0;
}

bool CGlDevice::CreateObjects(std::string &detail)
{
    CGlFunctions &gl = *m_gl;
    const GLubyte *renderer = gl.glGetString(GL_RENDERER);
    m_rendererName = renderer != nullptr ? reinterpret_cast<const char *>(renderer) : "";
    gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxTextureSize);
    gl.glGenVertexArrays(1, &m_emptyArray);
    gl.glGenVertexArrays(1, &m_bufferArray);
    // Sampler 0 filters nearest and sampler 1 linear; Draw picks one by the draw's linear flag.
    // Clamping keeps edge pixels from blending with the opposite edge.
    gl.glGenSamplers(2, m_samplers);
    for (int i = 0; i < 2; ++i)
    {
        const GLint filter = i == 0 ? GL_NEAREST : GL_LINEAR;
        gl.glSamplerParameteri(m_samplers[i], GL_TEXTURE_MIN_FILTER, filter);
        gl.glSamplerParameteri(m_samplers[i], GL_TEXTURE_MAG_FILTER, filter);
        gl.glSamplerParameteri(m_samplers[i], GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glSamplerParameteri(m_samplers[i], GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_SCISSOR_TEST);
    // Rows read back from the device come packed, with no padding at the end of a row, whatever
    // their byte width.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The plain layer's program tells at once whether the driver takes the shaders.
    if (GetProgram(0) == nullptr)
    {
        detail = "the layer shader was refused";
        return false;
    }
    // Drains the errors the setup left behind, so the next TakeError reports only what came after.
    TakeError();
    return true;
}

void CGlDevice::Destroy()
{
    if (m_context == nullptr)
    {
        return;
    }
    // Everything made in the context goes with it.
    platform::DestroyGlContext(m_context);
    m_context = nullptr;
    m_robust = false;
    // The cached bindings are reset to values no real state has. m_framebuffer ~0u makes Draw
    // refuse until a target is bound. m_blend -2 differs from both "off" (-1) and every layer
    // mode, so the next SetBlend sets the state again.
    m_screen = CGlTexture();
    m_programs.clear();
    m_emptyArray = 0;
    m_bufferArray = 0;
    m_samplers[0] = m_samplers[1] = 0;
    m_framebuffer = ~0u;
    m_program = nullptr;
    m_textures[0] = m_textures[1] = 0;
    m_samplerUsed[0] = m_samplerUsed[1] = -1;
    m_blend = -2;
    m_array = 0;
}

bool CGlDevice::Activate()
{
    return platform::MakeGlContextCurrent(m_context);
}

uint32_t CGlDevice::GetResetStatus()
{
    // A query that was set answers even on a context that cannot report resets.
    if (m_resetStatusQuery)
    {
        return m_resetStatusQuery();
    }
    if (!m_robust || m_gl->glGetGraphicsResetStatus == nullptr || !Activate())
    {
        return 0;
    }
    return m_gl->glGetGraphicsResetStatus();
}

uint32_t CGlDevice::TakeError()
{
    if (!Activate())
    {
        return 0;
    }
    uint32_t first = 0;
    // A lost context may report GL_CONTEXT_LOST for ever; a bounded loop cannot hang on it.
    for (int i = 0; i < 16; ++i)
    {
        const GLenum error = m_gl->glGetError();
        if (error == GL_NO_ERROR)
        {
            break;
        }
        // The loop keeps the oldest error and throws away the later ones it drains.
        if (first == 0)
        {
            first = error;
        }
    }
    return first;
}

bool CGlDevice::SetSwapInterval(int interval)
{
    // The swap interval is set only while this context is current.
    return Activate() && platform::SetGlSwapInterval(interval);
}

void CGlDevice::Finish()
{
    if (Activate())
    {
        m_gl->glFinish();
    }
}

} // namespace tavmere
