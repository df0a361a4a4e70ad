// The engine's own controls, drawn over the game frame where a desktop program would use the system's: the
// single-line editor and read-only scrolling text of class "EDIT", and the push button of class "BUTTON". They are
// windows with a parent (platform/Window.h), made with platform::CreateWindow and driven by the messages and
// numbers those controls have on Windows, so that dialogs and text fields can subclass them as usual. Text in
// them is in the game's character set, which plays the part of the system's code page.
#pragma once

#include "platform/Window.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavmere
{

class CWidgetCanvas;

namespace widgets
{

extern const char *const EDIT_CLASS;
extern const char *const BUTTON_CLASS;

// Edit styles (with WS_HSCROLL and WS_VSCROLL of a read-only multi-line control: its scroll bars).
constexpr uint32_t ES_MULTILINE = 0x0004u;
constexpr uint32_t ES_AUTOHSCROLL = 0x0080u;
constexpr uint32_t ES_READONLY = 0x0800u;

// Edit messages: the selection (wParam start, lParam end, byte offsets; EM_GETSEL answers start | end << 16),
// replacing the selection (lParam: the text), the most bytes the text may hold (0: no limit of its own).
constexpr uint32_t EM_GETSEL = 0x00B0;
constexpr uint32_t EM_SETSEL = 0x00B1;
constexpr uint32_t EM_REPLACESEL = 0x00C2;
constexpr uint32_t EM_LIMITTEXT = 0x00C5;
constexpr uint32_t EM_GETLIMITTEXT = 0x00D5;
// The engine's own: the most characters (not bytes) the text may hold, a multibyte character counting one (wParam;
// 0: no such limit). Typing, pasting and composing stop there.
constexpr uint32_t EM_LIMITCHARS = platform::WM_USER + 0x40;
// Clipboard commands of an edit control.
constexpr uint32_t WM_CUT = 0x0300;
constexpr uint32_t WM_COPY = 0x0301;
constexpr uint32_t WM_PASTE = 0x0302;
constexpr uint32_t WM_CLEAR = 0x0303;

// Notifications in the high word of WM_COMMAND's wParam: the player changed an edit control's text (never sent for
// WM_SETTEXT), a button was pressed.
constexpr uint32_t EN_CHANGE = 0x0300;
constexpr uint32_t BN_CLICKED = 0;

// The most bytes an edit control holds until EM_LIMITTEXT says otherwise.
constexpr size_t DEFAULT_TEXT_LIMIT = 30000;

// System colours of the controls, as 0xRRGGBB.
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
uint32_t GetSysColor(int index);
// A brush as WM_CTLCOLORSTATIC answers it (never 0), and its colour back: false for 0 (no brush).
platform::LRESULT GetSysColorBrush(int index);
platform::LRESULT MakeBrush(uint32_t rgb);
bool GetBrushColor(platform::LRESULT brush, uint32_t &rgb);

// Registers the control classes; later calls do nothing.
void RegisterControlClasses();

// Tells a control's parent of something (WM_COMMAND with the control's id and the notification). The parent's
// handler may destroy the control: the caller must not use the control's state afterwards.
void NotifyParent(platform::WindowHandle control, uint32_t notification);

// The window procedure of a control class whose state object lives under a window property from WM_CREATE (made
// from the window and its CREATESTRUCT) to WM_DESTROY (deleted, the mouse released if it held it). A control paints
// its whole client area in WM_PRINTCLIENT (the object's Paint), so WM_ERASEBKGND has nothing to do; every other
// message goes to the object's OnMessage.
template <class TControl>
platform::LRESULT ControlWindowProc(const char *property, platform::WindowHandle window, uint32_t message,
                                    platform::WPARAM wParam, platform::LPARAM lParam)
{
    if (message == platform::WM_CREATE)
    {
        platform::SetProp(window, property,
                          new TControl(window, *reinterpret_cast<const platform::CREATESTRUCT *>(lParam)));
        return 0;
    }
    auto *control = static_cast<TControl *>(platform::GetProp(window, property));
    if (control == nullptr)
    {
        return platform::DefWindowProc(window, message, wParam, lParam);
    }
    if (message == platform::WM_DESTROY)
    {
        if (platform::GetCapture() == window)
        {
            platform::ReleaseCapture();
        }
        platform::RemoveProp(window, property);
        delete control;
        return 0;
    }
    if (message == platform::WM_ERASEBKGND)
    {
        return 1;
    }
    if (message == platform::WM_PRINTCLIENT)
    {
        if (wParam != 0)
        {
            control->Paint(*reinterpret_cast<CWidgetCanvas *>(wParam));
        }
        return 0;
    }
    return control->OnMessage(message, wParam, lParam);
}

// The Unicode characters of a text in a CHARSET, one per character of the set (U+FFFD for a byte sequence that is
// no character).
std::u32string ToUnicode(const std::string &text, int charset);
// UTF-8 text in a CHARSET; false, with out empty, when a character has no place in the set.
bool FromUtf8(const std::string &utf8, int charset, std::string &out);

// A control's text through WM_GETTEXTLENGTH and WM_GETTEXT: at most maxBytes bytes, never ending inside a
// multibyte character.
std::string GetControlText(platform::WindowHandle window, size_t maxBytes = static_cast<size_t>(-1));
// WM_SETTEXT: false when the control refused part of it.
bool SetControlText(platform::WindowHandle window, const std::string &text);

} // namespace widgets
} // namespace tavmere
