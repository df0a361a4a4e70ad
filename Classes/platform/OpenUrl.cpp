// Web addresses through SDL_OpenURL, which starts the desktop's opener directly (no shell).
#include "platform/OpenUrl.h"

#include "foundation/Log.h"

#include <SDL.h>

#include <cctype>

namespace tavmere
{
namespace platform
{

bool IsWebUrl(const std::string &url)
{
    size_t colon = url.find(':');
    if (colon == std::string::npos)
    {
        return false;
    }
    std::string scheme = url.substr(0, colon);
    for (char &c : scheme)
    {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (scheme != "http" && scheme != "https")
    {
        return false;
    }
    if (url.compare(colon + 1, 2, "//") != 0 || url.size() <= colon + 3)
    {
        return false;
    }
    // Every byte of the whole address is checked, not only the scheme; bytes from 0x80 up pass.
    for (unsigned char c : url)
    {
        if (c <= 0x20 || c == 0x7F)
        {
            return false;
        }
    }
    return true;
}

bool OpenUrl(const std::string &url)
{
    if (!IsWebUrl(url))
    {
        Log(LOG_WARNING, "only http and https addresses are opened; refused: %s", url.c_str());
        return false;
    }
    // SDL_OpenURL gives 0 on success and a negative value on error.
    if (SDL_OpenURL(url.c_str()) != 0)
    {
        Log(LOG_WARNING, "the address could not be opened: %s", SDL_GetError());
        return false;
    }
    return true;
}

} // namespace platform
} // namespace tavmere
