// Operating-system helpers over the platform layer.
#include "win32/SystemUtil.h"

#include "files/GameFiles.h"
#include "foundation/Log.h"
#include "platform/ConfinedPath.h"
#include "platform/NativeLibrary.h"
#include "platform/OpenUrl.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstring>

namespace tavmere
{

std::string IntToString(int value)
{
    return std::to_string(value);
}

bool IsWindows9x()
{
    return false;
}

std::string GetSpecialFolderPath(int csidl)
{
    return platform::GetSpecialFolder(csidl);
}

void OpenUrl(const std::string &url)
{
    platform::OpenUrl(url);
}

// Refusal and opening failures log a warning. A missing function, a null return or a missing
// Delete return "" without a log line.
std::string CallNativeFunction(const std::string &module, const std::string &function, const std::string &parameter)
{
    const std::string path = platform::ConfinedHostPath(GetGameDirectory(), module);
    if (path.empty())
    {
        Log(LOG_WARNING, "native libraries load only from the game's directory; refused: %s", module.c_str());
        return "";
    }
    // Loaded through the descriptor of what was checked, so a link swapped in meanwhile loads nothing else.
    const int descriptor = platform::OpenConfinedDescriptor(path, {GetGameDirectory()}, platform::CONFINED_OPEN::READ);
    if (descriptor < 0)
    {
        Log(LOG_WARNING, "native library %s: it does not open (%s)", module.c_str(), std::strerror(errno));
        return "";
    }
    // A local object, so the library is held only within this call, and returned text survives
    // only through the copy below.
    platform::CNativeLibrary library;
    const bool opened = library.OpenDescriptor(descriptor);
    // The descriptor is closed once OpenDescriptor returns, whether or not it succeeded.
    platform::CloseDescriptor(descriptor);
    if (!opened)
    {
        Log(LOG_WARNING, "native library %s: %s", module.c_str(), library.GetError().c_str());
        return "";
    }
    using TextFunction = const char *(*)(const char *);
    using DeleteFunction = void (*)(const char *);
    // The symbol is taken as a function from text to text; nothing checks its real signature.
    auto call = reinterpret_cast<TextFunction>(library.GetSymbol(function));
    if (call == nullptr)
    {
        return "";
    }
    // A parameter holding a NUL byte ends there for the function.
    const char *returned = call(parameter.c_str());
    if (returned == nullptr)
    {
        return "";
    }
    // The text is copied before Delete is called, since it cannot be read once it has been given
    // back.
    std::string copy(returned);
    auto release = reinterpret_cast<DeleteFunction>(library.GetSymbol("Delete"));
    if (release == nullptr)
    {
        // Without "Delete" the text cannot be given back; it is dropped.
        return "";
    }
    release(returned);
    return copy;
}

} // namespace tavmere
