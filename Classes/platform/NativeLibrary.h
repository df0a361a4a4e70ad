// Shared libraries loaded at run time.
#pragma once

#include <string>

namespace tavmere
{
namespace platform
{

class CNativeLibrary
{
public:
    CNativeLibrary() = default;
    ~CNativeLibrary();
    CNativeLibrary(const CNativeLibrary &) = delete;
    CNativeLibrary &operator=(const CNativeLibrary &) = delete;

    // Loads the library at exactly this path (no search of the system's library directories).
    // False on failure, with the reason in GetError.
    bool Open(const std::string &path);
    // Loads the library open on a descriptor (the file itself, whatever its name leads to by now); the
    // descriptor stays the caller's. False on failure, with the reason in GetError.
    bool OpenDescriptor(int descriptor);
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }
    // The address of an exported symbol, null when it is missing.
    void *GetSymbol(const std::string &name) const;
    const std::string &GetError() const { return m_error; }

private:
    void *m_handle = nullptr;
    std::string m_error;
};

} // namespace platform
} // namespace tavmere
