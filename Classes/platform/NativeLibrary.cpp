// Shared libraries through dlopen.
#include "platform/NativeLibrary.h"

#include <dlfcn.h>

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
