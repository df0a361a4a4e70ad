// The system clipboard's text, replaceable so that tests (and machines where SDL has no clipboard, such as
// its dummy video driver) can stand in for it.
#pragma once

#include <string>

namespace tavmere
{
namespace platform
{

class IClipboard
{
public:
    virtual ~IClipboard() = default;
    // UTF-8; "" when the clipboard holds no text.
    virtual std::string GetText() = 0;
    // False when the text could not be placed.
    virtual bool SetText(const std::string &utf8) = 0;
};

// Installs a replacement (not owned); null restores the system's clipboard.
void SetClipboard(IClipboard *clipboard);

std::string GetClipboardText();
bool SetClipboardText(const std::string &utf8);

} // namespace platform
} // namespace tavmere
