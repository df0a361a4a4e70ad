// Names and descriptions of the result codes the GPU renderer and its surfaces put into their failure messages:
// the OpenGL error and framebuffer codes, and codes of the renderer's own for failures OpenGL has no code for.
#pragma once

#include <cstdint>
#include <string>

namespace tavmere
{

// The renderer's own codes, outside every range OpenGL uses.
enum GPU_ERROR : uint32_t
{
    GPU_ERROR_NOT_AVAILABLE = 0x7A000001u, // no OpenGL for the window
    GPU_ERROR_NO_CONTEXT = 0x7A000002u,    // the driver refused the context
    GPU_ERROR_FUNCTIONS = 0x7A000003u,     // the driver lacks functions OpenGL 3.3 has
    GPU_ERROR_SHADER = 0x7A000004u,        // a shader did not compile or link
    GPU_ERROR_NO_DEVICE = 0x7A000005u,     // the renderer has no context (not initialised, or released)
    GPU_ERROR_TOO_LARGE = 0x7A000006u,     // a texture larger than the driver allows
};

// "GL_OUT_OF_MEMORY" and the like; "Unknown" for a code not in the table.
const char *GetGpuErrorName(uint32_t code);
const char *GetGpuErrorDescription(uint32_t code);

// "file(line): function() name - description", with detail (when not empty) after the description in brackets.
std::string FormatGpuFailure(const char *file, int line, const char *function, uint32_t code,
                             const std::string &detail = std::string());

} // namespace tavmere
