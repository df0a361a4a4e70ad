// The GPU renderer's table of result codes.
#include "win32/graphics/GpuErrorText.h"

#include <cstdio>

namespace tavmere
{

namespace
{

// One row of the table: a result code with its printable name and a one-sentence description, both
// string literals, so pointers handed out from a row stay valid for the whole run.
struct CErrorText
{
    uint32_t code;
    const char *name;
    const char *description;
};

// Holds OpenGL's own error and framebuffer-status codes beside the renderer's GPU_ERROR_ codes, so
// that one lookup serves either source; a code listed twice would resolve to its first row.
const CErrorText kErrors[] = {
    {0x0000, "GL_NO_ERROR", "No error has been recorded."},
    {0x0500, "GL_INVALID_ENUM", "An unacceptable value is specified for an enumerated argument."},
    {0x0501, "GL_INVALID_VALUE", "A numeric argument is out of range."},
    {0x0502, "GL_INVALID_OPERATION", "The specified operation is not allowed in the current state."},
    {0x0503, "GL_STACK_OVERFLOW", "An operation would cause an internal stack to overflow."},
    {0x0504, "GL_STACK_UNDERFLOW", "An operation would cause an internal stack to underflow."},
    {0x0505, "GL_OUT_OF_MEMORY", "There is not enough memory left to execute the command."},
    {0x0506, "GL_INVALID_FRAMEBUFFER_OPERATION", "The framebuffer object is not complete."},
    {0x0507, "GL_CONTEXT_LOST", "The OpenGL context has been lost, due to a graphics card reset."},
    {0x8253, "GL_GUILTY_CONTEXT_RESET", "The graphics device was reset by a fault of this context."},
    {0x8254, "GL_INNOCENT_CONTEXT_RESET", "The graphics device was reset by a fault of another context."},
    {0x8255, "GL_UNKNOWN_CONTEXT_RESET", "The graphics device was reset for an unknown reason."},
    {0x8219, "GL_FRAMEBUFFER_UNDEFINED", "The default framebuffer does not exist."},
    {0x8CD6, "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT", "A framebuffer attachment is not complete."},
    {0x8CD7, "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT", "The framebuffer has no image attached."},
    {0x8CDB, "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER", "A draw buffer has no image attached."},
    {0x8CDC, "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER", "The read buffer has no image attached."},
    {0x8CDD, "GL_FRAMEBUFFER_UNSUPPORTED", "The driver cannot render into this texture format."},
    {0x8D56, "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE", "The framebuffer attachments differ in samples."},
    {GPU_ERROR_NOT_AVAILABLE, "GPU_ERROR_NOT_AVAILABLE", "OpenGL is not available for this window."},
    {GPU_ERROR_NO_CONTEXT, "GPU_ERROR_NO_CONTEXT", "The driver could not create an OpenGL 3.3 core context."},
    {GPU_ERROR_FUNCTIONS, "GPU_ERROR_FUNCTIONS", "The driver lacks OpenGL 3.3 functions."},
    {GPU_ERROR_SHADER, "GPU_ERROR_SHADER", "A shader could not be compiled or linked."},
    {GPU_ERROR_NO_DEVICE, "GPU_ERROR_NO_DEVICE", "The renderer has no OpenGL context."},
    {GPU_ERROR_TOO_LARGE, "GPU_ERROR_TOO_LARGE", "The texture is larger than the driver allows."},
};

// Scans the table from the top and returns the first row whose code matches, or null when none
// does; the callers below turn null into their fallback text.
const CErrorText *Find(uint32_t code)
{
    for (const CErrorText &e : kErrors)
    {
        if (e.code == code)
        {
            return &e;
        }
    }
    return nullptr;
}

} // namespace

// Never returns null: a code absent from the table gives the literal "Unknown".
const char *GetGpuErrorName(uint32_t code)
{
    const CErrorText *e = Find(code);
    return e ? e->name : "Unknown";
}

// Never returns null: a code absent from the table gives a generic sentence.
const char *GetGpuErrorDescription(uint32_t code)
{
    const CErrorText *e = Find(code);
    return e ? e->description : "An unknown result code.";
}

std::string FormatGpuFailure(const char *file, int line, const char *function, uint32_t code, const std::string &detail)
{
    std::string description = GetGpuErrorDescription(code);
    if (!detail.empty())
    {
        description += " (" + detail + ")";
    }
    // snprintf cuts a head longer than 511 characters instead of writing past the buffer, while
    // the description after it is appended at any length.
    char head[512];
    std::snprintf(head, sizeof head, "%s(%d): %s() %s - ", file, line, function, GetGpuErrorName(code));
    return head + description;
}

} // namespace tavmere
