// Message boxes through SDL.
#include "platform/MessageBox.h"

#include "foundation/MessageGloss.h"
#include "platform/TextLocale.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tavmere
{
namespace platform
{
namespace
{

// The dummy and offscreen drivers have no screen to show a box on.
bool IsHeadless()
{
    const char *driver = std::getenv("SDL_VIDEODRIVER");
    return driver != nullptr && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

} // namespace

void ShowMessageBox(const std::string &title, const std::string &text, MESSAGE_BOX_KIND kind, bool echo)
{
    // The terminal's copy carries the glosses of the engine's fixed texts; the box shows them as they are.
    if (echo)
    {
        std::fprintf(stderr, "%s\n", WithMessageGloss(title + ": " + text).c_str());
        std::fflush(stderr);
    }
    if (IsHeadless())
    {
        return;
    }
    uint32_t flags = SDL_MESSAGEBOX_INFORMATION;
    if (kind == MESSAGE_BOX_KIND::WARNING)
    {
        flags = SDL_MESSAGEBOX_WARNING;
    }
    else if (kind == MESSAGE_BOX_KIND::ERROR)
    {
        flags = SDL_MESSAGEBOX_ERROR;
    }
    // SDL's X11 box sets its locale from the environment while it shows: the environment must name UTF-8 text.
    const CUtf8Environment environment;
    SDL_ShowSimpleMessageBox(flags, title.c_str(), text.c_str(), nullptr);
}

} // namespace platform
} // namespace tavmere
