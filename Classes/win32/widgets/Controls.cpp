// Registration of the control classes and the helpers shared by the controls and their users.
#include "win32/widgets/Controls.h"

#include "foundation/StringUtil.h"
#include "platform/Charset.h"
#include "text/GlyphCode.h"
#include "win32/widgets/CButtonControl.h"
#include "win32/widgets/CEditControl.h"

#include <vector>

namespace tavmere
{
namespace widgets
{

// The class names under which RegisterControlClasses registers the window procedures.
const char *const EDIT_CLASS = "EDIT";
const char *const BUTTON_CLASS = "BUTTON";

namespace
{

// The brush answer of WM_CTLCOLORSTATIC: a flag above the colour, so that black is not taken for no brush.
constexpr platform::LRESULT kBrushFlag = 0x1000000;

} // namespace

uint32_t GetSysColor(int index)
{
    // Fixed 0xRRGGBB values, not read from the system; an unknown index gives black.
    switch (index)
    {
    case COLOR_ACTIVECAPTION:
        return 0x2B5797;
    case COLOR_WINDOW:
        return 0xFFFFFF;
    case COLOR_WINDOWTEXT:
        return 0x000000;
    case COLOR_CAPTIONTEXT:
        return 0xFFFFFF;
    case COLOR_HIGHLIGHT:
        return 0x0078D7;
    case COLOR_HIGHLIGHTTEXT:
        return 0xFFFFFF;
    case COLOR_BTNFACE:
        return 0xF0F0F0;
    case COLOR_BTNSHADOW:
        return 0xA0A0A0;
    case COLOR_GRAYTEXT:
        return 0x6D6D6D;
    default:
        return 0x000000;
    }
}

platform::LRESULT MakeBrush(uint32_t rgb)
{
    // Bits above the 24 colour bits are dropped. Example: black gives 0x1000000, which is
    // non-zero.
    return kBrushFlag | static_cast<platform::LRESULT>(rgb & 0xFFFFFFu);
}

platform::LRESULT GetSysColorBrush(int index)
{
    return MakeBrush(GetSysColor(index));
}

bool GetBrushColor(platform::LRESULT brush, uint32_t &rgb)
{
    // A value without the flag, 0 included, is no brush; rgb is then left untouched.
    if ((brush & kBrushFlag) == 0)
    {
        return false;
    }
    rgb = static_cast<uint32_t>(brush & 0xFFFFFF);
    return true;
}

void RegisterControlClasses()
{
    // Registering again fails harmlessly while the classes stand; after a platform shutdown they are made anew.
    platform::RegisterClass(EDIT_CLASS, &CEditControl::WindowProc);
    platform::RegisterClass(BUTTON_CLASS, &CButtonControl::WindowProc);
}

void NotifyParent(platform::WindowHandle control, uint32_t notification)
{
    const int id = platform::GetDlgCtrlID(control);
    // The id goes in the low word and the notification in the high word. Example: id 1001 (0x3E9)
    // with EN_CHANGE gives 0x030003E9. The control's handle goes in lParam.
    platform::SendMessage(platform::GetParent(control), platform::WM_COMMAND,
                          static_cast<platform::WPARAM>(static_cast<uint32_t>(id) & 0xFFFFu) |
                              (static_cast<platform::WPARAM>(notification) << 16),
                          reinterpret_cast<platform::LPARAM>(control));
}

std::u32string ToUnicode(const std::string &text, int charset)
{
    std::u32string out;
    out.reserve(text.size());
    for (size_t offset = 0; offset < text.size();)
    {
        // The text is walked one character of the set at a time, each yielding one output
        // character.
        const size_t length = CharLength(text, offset, charset);
        if (charset == CHARSET::UTF8)
        {
            const std::vector<char32_t> decoded = DecodeUtf8(text.substr(offset, length));
            // A UTF-8 piece that decodes to anything but exactly one code point becomes U+FFFD.
            out += decoded.size() == 1 ? decoded[0] : U'\xFFFD';
        }
        else
        {
            const auto lead = static_cast<unsigned char>(text[offset]);
            // A two-byte character is looked up as lead << 8 | trail. Example: 0x88 0x9F give
            // 0x889F.
            const uint16_t code = length == 2
                                      ? static_cast<uint16_t>(lead << 8 | static_cast<unsigned char>(text[offset + 1]))
                                      : static_cast<uint16_t>(lead);
            // A character longer than two bytes has no glyph code and becomes U+FFFD.
            out += length <= 2 ? GlyphCodeToUnicode(code, charset) : U'\xFFFD';
        }
        offset += length;
    }
    return out;
}

bool FromUtf8(const std::string &utf8, int charset, std::string &out)
{
    if (!TryConvertText(utf8, TEXT_ENCODING::UTF8, GetCharsetEncoding(charset), out))
    {
        out.clear();
        return false;
    }
    return true;
}

std::string GetControlText(platform::WindowHandle window, size_t maxBytes)
{
    const auto length = static_cast<size_t>(platform::SendMessage(window, platform::WM_GETTEXTLENGTH, 0, 0));
    const size_t size = std::min(length, maxBytes);
    // The buffer has one byte more than the text for the terminator, and its size is passed as
    // WM_GETTEXT's limit.
    std::vector<char> buffer(size + 1, '\0');
    const auto copied = static_cast<size_t>(platform::SendMessage(window, platform::WM_GETTEXT,
                                                                  static_cast<platform::WPARAM>(buffer.size()),
                                                                  reinterpret_cast<platform::LPARAM>(buffer.data())));
    // The length is capped at both the reply and the buffer, so a reply larger than the buffer
    // reads no further.
    return std::string(buffer.data(), std::min(copied, size));
}

bool SetControlText(platform::WindowHandle window, const std::string &text)
{
    // A zero reply to WM_SETTEXT counts as refused.
    return platform::SendMessage(window, platform::WM_SETTEXT, 0, reinterpret_cast<platform::LPARAM>(text.c_str())) !=
           0;
}

} // namespace widgets
} // namespace tavmere
