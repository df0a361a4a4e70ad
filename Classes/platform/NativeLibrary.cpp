// Shared libraries through dlopen.
#include "platform/NativeLibrary.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace tavmere
{
namespace platform
{

CNativeLibrary::~CNativeLibrary()
{
    Close();
}

bool CNativeLibrary::Open(const std::string &path)
{
    Close();
    m_error.clear();
    // A name without a slash would make dlopen search the system's directories.
    if (path.find('/') == std::string::npos)
    {
        m_error = "not a path: " + path;
        return false;
    }
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr)
    {
        const char *reason = dlerror();
        m_error = reason != nullptr ? reason : "unknown error";
        return false;
    }
    return true;
}

bool CNativeLibrary::OpenDescriptor(int descriptor)
{
    // The loader knows loaded libraries by name: a library still loaded under this descriptor's name (one
    // that cannot be unloaded) would be handed back instead, so the file is named by a number no loaded
    // library uses.
    std::vector<int> copies;
    int number = descriptor;
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const std::string path = "/proc/self/fd/" + std::to_string(number);
        void *loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (loaded == nullptr)
        {
            const bool opened = Open(path);
            for (const int copy : copies)
            {
                close(copy);
            }
            return opened;
        }
        dlclose(loaded);
        number = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
        if (number < 0)
        {
            break;
        }
        copies.push_back(number);
    }
    for (const int copy : copies)
    {
        close(copy);
    }
    m_error = "no name to load the library by";
    return false;
}

void CNativeLibrary::Close()
{
    if (m_handle != nullptr)
    {
        dlclose(m_handle);
        m_handle = nullptr;
    }
}

void *CNativeLibrary::GetSymbol(const std::string &name) const
{
    if (m_handle == nullptr)
    {
        return nullptr;
    }
    return dlsym(m_handle, name.c_str());
}

} // namespace platform
} // namespace tavmere
