// The clipboard through SDL.
#include "platform/Clipboard.h"

#include "platform/Window.h"

#include <SDL.h>

namespace tavmere
{
namespace platform
{
namespace
{

class CSystemClipboard : public IClipboard
{
public:
    std::string GetText() override
    {
        // Returns "" when Initialize fails or SDL reports no text on the clipboard.
        if (!Initialize() || SDL_HasClipboardText() != SDL_TRUE)
        {
            return std::string();
        }
        char *text = SDL_GetClipboardText();
        if (text == nullptr)
        {
            return std::string();
        }
        // The text is copied before SDL_free, because SDL allocated the returned string and the
        // caller must release it.
        std::string copy(text);
        SDL_free(text);
        return copy;
    }

    // SDL_SetClipboardText returns 0 on success.
    bool SetText(const std::string &utf8) override { return Initialize() && SDL_SetClipboardText(utf8.c_str()) == 0; }
};

CSystemClipboard g_systemClipboard;
IClipboard *g_clipboard = &g_systemClipboard;

} // namespace

void SetClipboard(IClipboard *clipboard)
{
    // A null argument puts back the SDL-backed clipboard defined in this file.
    g_clipboard = clipboard != nullptr ? clipboard : &g_systemClipboard;
}

std::string GetClipboardText()
{
    return g_clipboard->GetText();
}

bool SetClipboardText(const std::string &utf8)
{
    return g_clipboard->SetText(utf8);
}

} // namespace platform
} // namespace tavmere
