// The GPU renderer's OpenGL device: context, frame, textures, shaders and blend states.
#include "win32/graphics/CGlDevice.h"

#include "foundation/Log.h"
#include "graphics/IDisplayObject.h"
#include "platform/GlContext.h"
#include "win32/graphics/GpuErrorText.h"

// Prototypes only give the function types below; every function is fetched from the driver at run time.
#define GL_GLEXT_PROTOTYPES 1
#include <SDL_opengl.h>

#include <cstring>
#include <vector>

namespace tavmere
{

#define TAVMERE_GL_FUNCTIONS(X)                                                                                        \
    X(glActiveTexture)                                                                                                 \
    X(glAttachShader)                                                                                                  \
    X(glBindBuffer)                                                                                                    \
    X(glBindFramebuffer)                                                                                               \
    X(glBindSampler)                                                                                                   \
    X(glBindTexture)                                                                                                   \
    X(glBindVertexArray)                                                                                               \
    X(glBlendFuncSeparate)                                                                                             \
    X(glBlitFramebuffer)                                                                                               \
    X(glBufferData)                                                                                                    \
    X(glCheckFramebufferStatus)                                                                                        \
    X(glClear)                                                                                                         \
    X(glClearColor)                                                                                                    \
    X(glCompileShader)                                                                                                 \
    X(glCreateProgram)                                                                                                 \
    X(glCreateShader)                                                                                                  \
    X(glDeleteBuffers)                                                                                                 \
    X(glDeleteFramebuffers)                                                                                            \
    X(glDeleteProgram)                                                                                                 \
    X(glDeleteSamplers)                                                                                                \
    X(glDeleteShader)                                                                                                  \
    X(glDeleteTextures)                                                                                                \
    X(glDeleteVertexArrays)                                                                                            \
    X(glDisable)                                                                                                       \
    X(glDisableVertexAttribArray)                                                                                      \
    X(glDrawArrays)                                                                                                    \
    X(glEnable)                                                                                                        \
    X(glEnableVertexAttribArray)                                                                                       \
    X(glFinish)                                                                                                        \
    X(glFramebufferTexture2D)                                                                                          \
    X(glGenBuffers)                                                                                                    \
    X(glGenFramebuffers)                                                                                               \
    X(glGenSamplers)                                                                                                   \
    X(glGenTextures)                                                                                                   \
    X(glGenVertexArrays)                                                                                               \
    X(glGetError)                                                                                                      \
    X(glGetIntegerv)                                                                                                   \
    X(glGetProgramInfoLog)                                                                                             \
    X(glGetProgramiv)                                                                                                  \
    X(glGetShaderInfoLog)                                                                                              \
    X(glGetShaderiv)                                                                                                   \
    X(glGetString)                                                                                                     \
    X(glGetUniformLocation)                                                                                            \
    X(glLinkProgram)                                                                                                   \
    X(glPixelStorei)                                                                                                   \
    X(glReadPixels)                                                                                                    \
    X(glSamplerParameteri)                                                                                             \
    X(glShaderSource)                                                                                                  \
    X(glTexImage2D)                                                                                                    \
    X(glTexParameteri)                                                                                                 \
    X(glTexParameteriv)                                                                                                \
    X(glTexSubImage2D)                                                                                                 \
    X(glUniform1f)                                                                                                     \
    X(glUniform1i)                                                                                                     \
    X(glUniform2f)                                                                                                     \
    X(glUniform2fv)                                                                                                    \
    X(glUniform3i)                                                                                                     \
    X(glUniform4fv)                                                                                                    \
    X(glUseProgram)                                                                                                    \
    X(glVertexAttribPointer)                                                                                           \
    X(glViewport)

struct CGlFunctions
{
#define TAVMERE_GL_MEMBER(name) decltype(&::name) name = nullptr;
    TAVMERE_GL_FUNCTIONS(TAVMERE_GL_MEMBER)
#undef TAVMERE_GL_MEMBER
    // Core in OpenGL 4.5, else from GL_ARB_robustness or GL_KHR_robustness; null when the driver has neither.
    PFNGLGETGRAPHICSRESETSTATUSPROC glGetGraphicsResetStatus = nullptr;

    // The name of the first missing function, null when all are there.
    const char *Load()
    {
        const char *missing = nullptr;
#define TAVMERE_GL_LOAD(name)                                                                                          \
    name = reinterpret_cast<decltype(name)>(platform::GetGlProcAddress(#name));                                        \
    if (name == nullptr && missing == nullptr)                                                                         \
        missing = #name;
        TAVMERE_GL_FUNCTIONS(TAVMERE_GL_LOAD)
#undef TAVMERE_GL_LOAD
        for (const char *name :
             {"glGetGraphicsResetStatus", "glGetGraphicsResetStatusARB", "glGetGraphicsResetStatusKHR"})
        {
            if (glGetGraphicsResetStatus == nullptr)
                glGetGraphicsResetStatus =
                    reinterpret_cast<PFNGLGETGRAPHICSRESETSTATUSPROC>(platform::GetGlProcAddress(name));
        }
        return missing;
    }
};

namespace
{

// Program variants: bit 0 mask, bit 1 colour key, bits 2-3 output (0 as is, 1 multiply, 2 screen), bit 4
// vertices from a buffer instead of uniforms.
constexpr int kVariantMask = 1;
constexpr int kVariantKey = 2;
constexpr int kVariantMultiply = 4;
constexpr int kVariantScreen = 8;
constexpr int kVariantBuffer = 16;

// Positions are target pixels, y = 0 at the top; u_flip is 1 for a target stored top row first (render targets,
// read as textures like any picture), -1 for the frame, which is stored the window's way up.
const char *const kVertexShader = R"(
uniform vec2 u_target;
uniform float u_flip;
#ifdef FROM_BUFFER
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec4 a_diffuse;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec2 a_maskUv;
#else
uniform vec4 u_quad[4];
uniform vec2 u_maskUv[4];
uniform float u_alpha;
#endif
out vec2 v_uv;
out vec2 v_maskUv;
out vec4 v_diffuse;
void main()
{
#ifdef FROM_BUFFER
    vec2 position = a_position;
    v_uv = a_uv;
    v_maskUv = a_maskUv;
    v_diffuse = a_diffuse;
#else
    vec4 corner = u_quad[gl_VertexID];
    vec2 position = corner.xy;
    v_uv = corner.zw;
    v_maskUv = u_maskUv[gl_VertexID];
    v_diffuse = vec4(1.0, 1.0, 1.0, u_alpha);
#endif
    vec2 ndc = position * 2.0 / u_target - 1.0;
    gl_Position = vec4(ndc.x, ndc.y * u_flip, 0.0, 1.0);
}
)";

// The image's colour times the diffuse colour, its alpha times the diffuse alpha (the layer's opacity). A mask
// adds its colour (an 8-bit mask has none) and multiplies the alpha. Multiply layers fade towards white and
// screen layers towards black by that alpha, so that their blend leaves transparent pixels' destination alone.
// In colour-key mode the key decides each texel's alpha (0 on the key, else 1) before filtering, so the sampling
// is done here, four texels at a time when filtering linearly.
const char *const kFragmentShader = R"(
in vec2 v_uv;
in vec2 v_maskUv;
in vec4 v_diffuse;
uniform sampler2D u_image;
uniform sampler2D u_mask;
#ifdef COLOR_KEY
uniform ivec3 u_key;
uniform bool u_linear;
#endif
out vec4 o_colour;
#ifdef COLOR_KEY
vec4 Keyed(ivec2 p, ivec2 size)
{
    vec4 t = texelFetch(u_image, clamp(p, ivec2(0), size - 1), 0);
    ivec3 colour = ivec3(t.rgb * 255.0 + 0.5);
    return vec4(t.rgb, all(equal(colour, u_key)) ? 0.0 : 1.0);
}
vec4 Sample()
{
    ivec2 size = textureSize(u_image, 0);
    vec2 texel = v_uv * vec2(size);
    if (!u_linear)
        return Keyed(ivec2(floor(texel)), size);
    vec2 f = texel - 0.5;
    ivec2 p = ivec2(floor(f));
    vec2 w = f - floor(f);
    vec4 top = mix(Keyed(p, size), Keyed(p + ivec2(1, 0), size), w.x);
    vec4 bottom = mix(Keyed(p + ivec2(0, 1), size), Keyed(p + ivec2(1, 1), size), w.x);
    return mix(top, bottom, w.y);
}
#else
vec4 Sample()
{
    return texture(u_image, v_uv);
}
#endif
void main()
{
    vec4 t = Sample() * v_diffuse;
    float alpha = t.a;
#ifdef MASK
    vec4 m = texture(u_mask, v_maskUv);
    t.rgb = min(t.rgb + m.rgb, 1.0);
    alpha *= m.a;
#endif
#if defined(MULTIPLY)
    o_colour = vec4(mix(vec3(1.0), t.rgb, alpha), alpha);
#elif defined(SCREEN)
    o_colour = vec4(t.rgb * alpha, alpha);
#else
    o_colour = vec4(t.rgb, alpha);
#endif
}
)";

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
    default:
        return {GL_RGBA8, GL_BGRA};
    }
}

} // namespace

struct CGlDevice::CProgram
{
    GLuint id = 0;
    GLint target = -1;
    GLint flip = -1;
    GLint quad = -1;
    GLint maskUv = -1;
    GLint alpha = -1;
    GLint key = -1;
    GLint linear = -1;
};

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
    Destroy();
    if (!platform::CanCreateGlContext(window, detail))
    {
        return GPU_ERROR_NOT_AVAILABLE;
    }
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
    if (const char *missing = m_gl->Load())
    {
        detail = std::string("no ") + missing;
        Destroy();
        return GPU_ERROR_FUNCTIONS;
    }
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
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The plain layer's program tells at once whether the driver takes the shaders.
    if (GetProgram(0) == nullptr)
    {
        detail = "the layer shader was refused";
        return false;
    }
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
        if (first == 0)
        {
            first = error;
        }
    }
    return first;
}

CGlDevice::CProgram *CGlDevice::GetProgram(int variant)
{
    auto found = m_programs.find(variant);
    if (found != m_programs.end())
    {
        return found->second.get();
    }
    CGlFunctions &gl = *m_gl;
    std::string defines = "#version 330 core\n";
    if (variant & kVariantMask)
        defines += "#define MASK 1\n";
    if (variant & kVariantKey)
        defines += "#define COLOR_KEY 1\n";
    if (variant & kVariantMultiply)
        defines += "#define MULTIPLY 1\n";
    if (variant & kVariantScreen)
        defines += "#define SCREEN 1\n";
    if (variant & kVariantBuffer)
        defines += "#define FROM_BUFFER 1\n";

    auto compile = [&](GLenum type, const char *body) -> GLuint {
        const GLuint shader = gl.glCreateShader(type);
        const char *sources[2] = {defines.c_str(), body};
        gl.glShaderSource(shader, 2, sources, nullptr);
        gl.glCompileShader(shader);
        GLint ok = GL_FALSE;
        gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (ok != GL_TRUE)
        {
            char log[1024] = "";
            gl.glGetShaderInfoLog(shader, sizeof log, nullptr, log);
            Log(LOG_ERROR, "GPU renderer: shader variant %d does not compile: %s", variant, log);
            gl.glDeleteShader(shader);
            return 0;
        }
        return shader;
    };
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    // A failed variant is remembered as missing, so that it is not compiled (and reported) for every draw.
    std::unique_ptr<CProgram> program;
    if (vertex != 0 && fragment != 0)
    {
        program = std::make_unique<CProgram>();
        program->id = gl.glCreateProgram();
        gl.glAttachShader(program->id, vertex);
        gl.glAttachShader(program->id, fragment);
        gl.glLinkProgram(program->id);
        GLint ok = GL_FALSE;
        gl.glGetProgramiv(program->id, GL_LINK_STATUS, &ok);
        if (ok != GL_TRUE)
        {
            char log[1024] = "";
            gl.glGetProgramInfoLog(program->id, sizeof log, nullptr, log);
            Log(LOG_ERROR, "GPU renderer: shader variant %d does not link: %s", variant, log);
            gl.glDeleteProgram(program->id);
            program.reset();
        }
    }
    if (vertex != 0)
        gl.glDeleteShader(vertex);
    if (fragment != 0)
        gl.glDeleteShader(fragment);
    if (program)
    {
        const GLuint id = program->id;
        program->target = gl.glGetUniformLocation(id, "u_target");
        program->flip = gl.glGetUniformLocation(id, "u_flip");
        program->quad = gl.glGetUniformLocation(id, "u_quad");
        program->maskUv = gl.glGetUniformLocation(id, "u_maskUv");
        program->alpha = gl.glGetUniformLocation(id, "u_alpha");
        program->key = gl.glGetUniformLocation(id, "u_key");
        program->linear = gl.glGetUniformLocation(id, "u_linear");
        gl.glUseProgram(id);
        m_program = program.get();
        gl.glUniform1i(gl.glGetUniformLocation(id, "u_image"), 0);
        gl.glUniform1i(gl.glGetUniformLocation(id, "u_mask"), 1);
    }
    CProgram *result = program.get();
    m_programs[variant] = std::move(program);
    return result;
}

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
    TakeError();
    const CFormat format = FormatOf(bits);
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    UseTexture(0, texture);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, format.internalFormat, width, height, 0, format.format, GL_UNSIGNED_BYTE,
                    nullptr);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (bits == ISurface::BITS_8)
    {
        const GLint swizzle[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
        gl.glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    uint32_t error = TakeError();
    GLuint framebuffer = 0;
    if (error == 0 && renderTarget)
    {
        const uint32_t previous = m_framebuffer;
        gl.glGenFramebuffers(1, &framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        const GLenum status = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE)
        {
            error = status;
        }
        else
        {
            gl.glClearColor(0, 0, 0, 0);
            gl.glClear(GL_COLOR_BUFFER_BIT);
        }
        // Drawing goes on where it went (the viewport was not touched).
        gl.glBindFramebuffer(GL_FRAMEBUFFER, previous == ~0u ? 0 : previous);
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
        DeleteTexture(out);
    }
    return error;
}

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
    m_gl->glPixelStorei(GL_UNPACK_ALIGNMENT, texture.bits == ISurface::BITS_8 ? 1 : 4);
    m_gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture.width, texture.height, FormatOf(texture.bits).format,
                          GL_UNSIGNED_BYTE, pixels);
}

uint32_t CGlDevice::CreateScreen(int width, int height)
{
    DeleteScreen();
    return CreateTexture(width, height, ISurface::BITS_32, true, m_screen);
}

void CGlDevice::DeleteScreen()
{
    DeleteTexture(m_screen);
}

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
    const CGlTexture &t = target != nullptr && IsLive(*target) && target->framebuffer != 0 ? *target : m_screen;
    if (IsLive(t))
    {
        BindFramebuffer(t.framebuffer, t.width, t.height);
    }
}

void CGlDevice::Clear(uint32_t argb)
{
    if (!Activate() || m_framebuffer == ~0u)
    {
        return;
    }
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
    platform::GetGlDrawableSize(m_context, width, height);
    CGlFunctions &gl = *m_gl;
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_screen.framebuffer);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const bool sameSize = width == m_screen.width && height == m_screen.height;
    // The frame is stored the window's way up, so that the same size is a plain copy.
    gl.glBlitFramebuffer(0, 0, m_screen.width, m_screen.height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                         sameSize ? GL_NEAREST : GL_LINEAR);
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
    m_gl->glReadPixels(0, 0, m_screen.width, m_screen.height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    m_gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer == ~0u ? 0 : m_framebuffer);
    return TakeError();
}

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
    if (draw.image == nullptr || !IsLive(*draw.image) || draw.vertices == nullptr || !Activate() ||
        m_framebuffer == ~0u || draw.layerMode < 0 || draw.layerMode > IDisplayObject::SCREEN)
    {
        return;
    }
    CGlFunctions &gl = *m_gl;
    const bool masked = draw.mask != nullptr && IsLive(*draw.mask) && draw.vertexSize >= 36;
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
    gl.glUniform1f(program->flip, m_framebuffer == m_screen.framebuffer ? -1.0f : 1.0f);

    const uint8_t *vertices = static_cast<const uint8_t *>(draw.vertices);
    const size_t size = size_t(draw.vertexSize);
    if (draw.vertexBuffer == 0)
    {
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
            gl.glDisableVertexAttribArray(3);
        }
    }

    UseTexture(0, draw.image->texture);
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
        gl.glUniform3i(program->key, (draw.colorKey >> 16) & 255, (draw.colorKey >> 8) & 255, draw.colorKey & 255);
        gl.glUniform1i(program->linear, draw.linear ? 1 : 0);
    }
    SetBlend(draw.blend, draw.layerMode);
    gl.glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

uint32_t CGlDevice::CreateVertexBuffer()
{
    if (!Activate())
    {
        return 0;
    }
    GLuint buffer = 0;
    m_gl->glGenBuffers(1, &buffer);
    return buffer;
}

void CGlDevice::DeleteVertexBuffer(uint32_t buffer, unsigned generation)
{
    if (buffer != 0 && generation == m_generation && m_context != nullptr && Activate())
    {
        m_gl->glDeleteBuffers(1, &buffer);
    }
}

bool CGlDevice::SetSwapInterval(int interval)
{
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
