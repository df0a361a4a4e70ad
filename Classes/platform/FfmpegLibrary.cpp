// Loading FFmpeg with dlopen: each library by the file name of the major version the headers describe, so that a
// library of another version (whose structures differ) is never taken.
#include "platform/FfmpegLibrary.h"

#include "platform/VideoDecoder.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace tavmere
{
namespace platform
{
namespace
{

// Two levels, so that the argument is expanded before '#' turns it into text. The version macro
// thus becomes its number, giving file names such as "libavutil.so.N", not the macro's name.
#define TAVMERE_STRINGIFY2(x) #x
#define TAVMERE_STRINGIFY(x) TAVMERE_STRINGIFY2(x)

// One library: the short name that TAVMERE_FFMPEG_FUNCTIONS uses, the file dlopen asks for, and
// the handle. The handle stays null until dlopen succeeds and is then kept for the process.
struct CLibraryFile
{
    const char *name;
    const char *file;
    void *handle;
};

// In the order they depend on each other.
CLibraryFile g_libraries[] = {
    {"avutil", "libavutil.so." TAVMERE_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), nullptr},
    {"swresample", "libswresample.so." TAVMERE_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR), nullptr},
    {"swscale", "libswscale.so." TAVMERE_STRINGIFY(LIBSWSCALE_VERSION_MAJOR), nullptr},
    {"avcodec", "libavcodec.so." TAVMERE_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), nullptr},
    {"avformat", "libavformat.so." TAVMERE_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), nullptr},
};

// g_mutex serializes loading. g_loaded is stored only after g_functions is complete, so a thread
// that reads a non-null pointer sees a full table.
std::mutex g_mutex;
CFfmpeg g_functions;
std::atomic<const CFfmpeg *> g_loaded{nullptr};
// Set by SetVideoLibraryMissing. It is checked before the loaded table, so it makes LoadFfmpeg
// fail even after a load that succeeded.
std::atomic<bool> g_pretendMissing{false};

// Finds a library's handle by its short name, in a linear search of the five entries. Null for a
// name not listed or a library not opened.
void *Handle(const char *library)
{
    for (const CLibraryFile &file : g_libraries)
    {
        if (std::string(file.name) == library)
            return file.handle;
    }
    return nullptr;
}

} // namespace

const CFfmpeg *LoadFfmpeg(std::string &error)
{
    if (g_pretendMissing)
    {
        error = std::string("the movie decoder library cannot be loaded: ") + g_libraries[0].file + " is missing";
        return nullptr;
    }
    // Checked once without the lock for the common case. It is checked again under the lock
    // because another thread may have finished loading while this one waited.
    if (const CFfmpeg *loaded = g_loaded.load())
        return loaded;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (const CFfmpeg *loaded = g_loaded.load())
        return loaded;
    for (CLibraryFile &file : g_libraries)
    {
        // Handles opened by an earlier, failed call are kept, so a retry opens only the libraries
        // still missing.
        if (file.handle)
            continue;
        // The system's library directories only: these are not the game's files.
        file.handle = dlopen(file.file, RTLD_NOW | RTLD_LOCAL);
        // A failure stops at this library. The ones before it stay open for the next try, and the
        // ones after it are not tried.
        if (!file.handle)
        {
            const char *reason = dlerror();
            error = std::string("the movie decoder library cannot be loaded: ") + (reason ? reason : file.file);
            return nullptr;
        }
    }
    // Resolved into a local table first, so the shared g_functions is written only when every
    // symbol was found.
    CFfmpeg functions;
    bool complete = true;
// Only the first missing name goes into error, but every other name is still looked up.
#define TAVMERE_FFMPEG_RESOLVE(library, name)                                                                          \
    functions.name = reinterpret_cast<decltype(functions.name)>(dlsym(Handle(#library), #name));                       \
    if (!functions.name && complete)                                                                                   \
    {                                                                                                                  \
        complete = false;                                                                                              \
        error = "the movie decoder library lacks " #name;                                                              \
    }
    // Expands to one lookup per X line of TAVMERE_FFMPEG_FUNCTIONS, each in the library that line
    // names.
    TAVMERE_FFMPEG_FUNCTIONS(TAVMERE_FFMPEG_RESOLVE)
#undef TAVMERE_FFMPEG_RESOLVE
    if (!complete)
        return nullptr;
    // The table is published last: g_functions is filled before g_loaded points to it.
    g_functions = functions;
    g_loaded = &g_functions;
    return &g_functions;
}

bool IsVideoLibraryLoaded()
{
    // True once any call has loaded the table. g_pretendMissing does not change the answer.
    return g_loaded.load() != nullptr;
}

void SetVideoLibraryMissing(bool missing)
{
    // While true, every LoadFfmpeg call fails with a missing-file reason, whatever is already
    // loaded.
    g_pretendMissing = missing;
}

} // namespace platform
} // namespace tavmere
