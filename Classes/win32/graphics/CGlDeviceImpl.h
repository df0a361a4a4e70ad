// What the OpenGL device's files share: the table of OpenGL functions fetched from the driver, the shader
// program variants and a compiled program's record. Private to CGlDevice*.cpp.
#pragma once

#include "platform/GlContext.h"
#include "win32/graphics/CGlDevice.h"

// Prototypes only give the function types below; every function is fetched from the driver at run time.
#define GL_GLEXT_PROTOTYPES 1
#include <SDL_opengl.h>

namespace tavmere
{

// X-macro of every function fetched from the driver. Each name must match a prototype in
// SDL_opengl.h, because the member type comes from decltype(&::name). Adding a name here adds both
// the member and its load step, and code that calls gl.name for an unlisted function will not
// compile.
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

// Callers reach OpenGL only through these members, as GetProgram does with gl.glCreateShader.
// Every pointer starts null, so Load has to return null before any of them is called.
struct CGlFunctions
{
// Each member is a pointer of the same type as the global prototype of that name. For example,
// X(glClear) expands to `decltype(&::glClear) glClear = nullptr;`, so the cast in Load and every
// call keep the driver's exact signature.
#define TAVMERE_GL_MEMBER(name) decltype(&::name) name = nullptr;
    TAVMERE_GL_FUNCTIONS(TAVMERE_GL_MEMBER)
#undef TAVMERE_GL_MEMBER
    // Core in OpenGL 4.5, else from GL_ARB_robustness or GL_KHR_robustness; null when the driver has neither.
    PFNGLGETGRAPHICSRESETSTATUSPROC glGetGraphicsResetStatus = nullptr;

    // The name of the first missing function, null when all are there.
    const char *Load()
    {
        // Only the first failure is kept, but every function is still fetched. If glBindSampler
        // and glGenSamplers were both absent, Load would return "glBindSampler" because it comes
        // earlier in the list.
        const char *missing = nullptr;
// Expands once per listed name. #name is both the string looked up in the driver and the name
// reported when the lookup gives null.
#define TAVMERE_GL_LOAD(name)                                                                                          \
    name = reinterpret_cast<decltype(name)>(platform::GetGlProcAddress(#name));                                        \
    if (name == nullptr && missing == nullptr)                                                                         \
        missing = #name;
        TAVMERE_GL_FUNCTIONS(TAVMERE_GL_LOAD)
#undef TAVMERE_GL_LOAD
        for (const char *name :
             {"glGetGraphicsResetStatus", "glGetGraphicsResetStatusARB", "glGetGraphicsResetStatusKHR"})
        {
            // The first name that resolves wins, and later aliases are skipped once the pointer is
            // set, so the core name is preferred to ARB, and ARB to KHR. This function never sets
            // missing, so Load reports success without it.
            if (glGetGraphicsResetStatus == nullptr)
                glGetGraphicsResetStatus =
                    reinterpret_cast<PFNGLGETGRAPHICSRESETSTATUSPROC>(platform::GetGlProcAddress(name));
        }
        // Null means every listed function was found.
        return missing;
    }
};

namespace gl_device_detail
{

// Program variants: bit 0 mask, bit 1 colour key, bits 2-3 output (0 as is, 1 multiply, 2 screen), bit 4
// vertices from a buffer instead of uniforms.
constexpr int kVariantMask = 1;
// Variant bits combine freely where the fragment shader allows. A masked layer drawn from a buffer
// is 1 | 16 = 17, which GetProgram turns into MASK and FROM_BUFFER defines and caches under key
// 17.
constexpr int kVariantKey = 2;
// These are the values 1 and 2 of the two-bit output field (4 is 1 << 2, 8 is 2 << 2). The
// fragment shader tests MULTIPLY before SCREEN.
constexpr int kVariantMultiply = 4;
constexpr int kVariantScreen = 8;
constexpr int kVariantBuffer = 16;

} // namespace gl_device_detail

// A linked program and its uniform locations, looked up once in GetProgram so that draws never
// query names. A location of -1 is what glGetUniformLocation gives for a uniform the variant lacks
// or the linker dropped, and glUniform* ignores location -1, so setting every field regardless of
// variant has no effect for those.
struct CGlDevice::CProgram
{
    // Program name; 0 is never a valid one. GetProgram caches a null pointer rather than a
    // CProgram for a variant that failed.
    GLuint id = 0;
    // Location of u_target, the target's size in pixels that positions are divided by. On a
    // 640-wide target, x = 320 gives 320 * 2 / 640 - 1 = 0, the centre.
    GLint target = -1;
    // Location of u_flip, which multiplies ndc.y: 1 for render targets, -1 for the frame.
    GLint flip = -1;
    // Location of u_quad, four vec4 corners (x, y, u, v) indexed by gl_VertexID. It is declared
    // only in variants without kVariantBuffer.
    GLint quad = -1;
    // Location of u_maskUv, the four mask coordinates indexed the same way. It is also absent in
    // buffer variants and may be dropped when there is no mask.
    GLint maskUv = -1;
    // Location of u_alpha, the layer opacity on the uniform path. It becomes v_diffuse's alpha,
    // with rgb fixed at 1.
    GLint alpha = -1;
    // Location of u_key, the key colour as three 0-255 integers. Each texel is compared with it
    // after rounding t.rgb * 255 + 0.5.
    GLint key = -1;
    // Location of u_linear. When true, the colour-key sample blends four keyed texels; when false,
    // it fetches one.
    GLint linear = -1;
};

} // namespace tavmere
