// The OpenGL device's shaders: the vertex and fragment sources every image layer draws with, and one program
// compiled for each variant (mask, colour key, blend output, vertices from a buffer) the first time it is drawn.
#include "win32/graphics/CGlDevice.h"

#include "foundation/Log.h"
#include "win32/graphics/CGlDeviceImpl.h"

namespace tavmere
{
using namespace gl_device_detail;

namespace
{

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

} // namespace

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

} // namespace tavmere
