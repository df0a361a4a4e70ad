// The input dialog: its size from the message, its controls, keys and guard time.
#include "win32/CDialog.h"

#include "files/SystemIni.h"
#include "foundation/StringUtil.h"
#include "platform/CTimer.h"
#include "platform/Charset.h"
#include "platform/Input.h"
#include "win32/widgets/CWidgetCanvas.h"
#include "win32/widgets/CWidgetFont.h"
#include "win32/widgets/Controls.h"

#include <algorithm>
#include <vector>

namespace tavmere
{
namespace
{

// Subclass sets this property on each control to point at this dialog, and gives the control the
// shared CWindow::WindowProc. OnMessage then receives the control's messages with window set to
// that control.
const char *const kCoreProperty = "core";
const char *const kClassName = "CDialog";
const char *const kFace = "Tahoma";
constexpr int kFontHeight = 20;
// The dialog is at least this many characters wide; a character counts 10 pixels, a line 20.
constexpr int kMinimumChars = 22;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 30;
// A text input under a message: the field's height and the space between it, the message and the buttons.
constexpr int kFieldHeight = 26;
constexpr int kFieldGap = 6;

} // namespace

CDialog::CDialog() = default;

CDialog::~CDialog()
{
    // The base destructor's own Destroy would leave the controls to a half-destroyed object.
    CDialog::Destroy();
}

// This always returns 1, so the window can only be made by Show. Show calls CWindow::Create itself
// with the size and position it computes.
int CDialog::Create(int, int, int, int, int, const std::string &, const std::string &, uint32_t, int, HWND)
{
    return 1;
}

// A null control, such as the missing Cancel button of an OK-only dialog, gives null and leaves
// previous as it was. The matching member therefore stays null.
CDialog::HWND CDialog::Subclass(HWND control, platform::WindowProcedure &previous)
{
    if (control == nullptr)
    {
        return nullptr;
    }
    platform::SetProp(control, kCoreProperty, this);
    previous = platform::SetWindowProcedure(control, &CWindow::WindowProc);
    return control;
}

int CDialog::Show(HWND parent, const std::string &title, const std::string &message, bool withCancel, bool inputMode,
                  Callback callback)
{
    // A dialog counts as open while its edit control exists. A second Show is refused and its
    // callback is dropped without being called.
    if (m_edit != nullptr)
    {
        return 1;
    }
    m_inputMode = inputMode;
    m_callback = std::move(callback);
    // Close measures the guard time from this moment.
    m_openTime = CTimer::GetInstance()->GetTime();

    std::vector<std::string> lines;
    SplitTokens(message.c_str(), lines, "\n");
    int chars = kMinimumChars;
    std::string display;
    // A text input shows its message above the field: without it the player would not know what to type.
    const bool withMessage = !inputMode || !message.empty();
    if (withMessage)
    {
        for (const std::string &line : lines)
        {
            display += line + "\r\n";
            // Width follows the longest line in bytes, never below kMinimumChars. The 100000 cap
            // keeps the size_t-to-int cast in range.
            chars = std::max(chars, static_cast<int>(std::min<size_t>(line.size(), 100000)));
        }
    }
    const int lineCount = static_cast<int>(std::min<size_t>(lines.size(), 100000));
    // In a message dialog, 3 lines give a height of 3 * 20 + 60 = 120. The 60 covers the 10-pixel
    // top margin, a 10-pixel gap, the 30-pixel button row and a 10-pixel bottom margin.
    int width = chars * 10 + 20;
    // A text input under a message adds a row of 26 + 6 = 32 pixels for the field and its gap.
    const int fieldRow = inputMode && withMessage ? kFieldHeight + kFieldGap : 0;
    int height = lineCount * 20 + 60 + fieldRow;

    platform::RECT parentClient{};
    platform::GetClientRect(parent, parentClient);
    uint32_t scrollBars = 0;
    // A dialog too large for the parent is cut to the parent's client size. Only the message
    // control's style receives the scroll bars, so the whole message can still be scrolled to.
    if (width > parentClient.right)
    {
        width = parentClient.right;
        scrollBars |= platform::WS_HSCROLL;
    }
    if (height > parentClient.bottom)
    {
        height = parentClient.bottom;
        scrollBars |= platform::WS_VSCROLL;
    }

    // Centred on the parent's client area. The dialog is drawn inside the game window, so its frame must fit
    // there too: on an axis where it does not, the client area gives way to the frame.
    const platform::RECT frame = platform::GetChildFrame(platform::WS_CAPTION);
    const int frameWidth = frame.left + frame.right;
    const int frameHeight = frame.top + frame.bottom;
    // Subtracting the frame's left edge centres the client area, not the outer frame. For example,
    // a parent 800 wide, a client 320 wide and a frame edge of 4 give x = (800 - 320) / 2 - 4 =
    // 236.
    int x = (parentClient.right - width) / 2 - frame.left;
    int y = (parentClient.bottom - height) / 2 - frame.top;
    // When client plus frame exceeds the parent, the frame is pinned to the parent's edge and the
    // client area shrinks by the frame's size.
    if (width + frameWidth > parentClient.right)
    {
        x = 0;
        width = parentClient.right - frameWidth;
    }
    if (height + frameHeight > parentClient.bottom)
    {
        y = 0;
        height = parentClient.bottom - frameHeight;
    }
    // The max with 0 keeps the upper bound of std::clamp from falling below its lower bound when
    // the dialog fills the parent.
    x = std::clamp(x, 0, std::max(parentClient.right - width - frameWidth, 0));
    y = std::clamp(y, 0, std::max(parentClient.bottom - height - frameHeight, 0));
    // Shrinking for the frame can leave no client area in a tiny parent. The title is converted
    // from the game's character set, because the window is created with UTF-8 text.
    if (width < 1 || height < 1 ||
        CWindow::Create(x, y, width, height, 0, kClassName, CharsetToUtf8(title, GetGameCharset()),
                        platform::WS_CAPTION, platform::SW_SHOWNORMAL, parent) != 0)
    {
        return 1;
    }

    // The control classes must be registered before any EDIT_CLASS or BUTTON_CLASS window is
    // created below.
    widgets::RegisterControlClasses();
    const HWND dialog = GetHwnd();
    const uint32_t messageStyle =
        platform::WS_CHILD | platform::WS_VISIBLE | widgets::ES_MULTILINE | widgets::ES_READONLY | scrollBars;
    HWND edit = nullptr;
    if (!inputMode)
    {
        // The read-only multiline message fills the space between the top margin and the gap above
        // the buttons.
        edit = platform::CreateWindow(widgets::EDIT_CLASS, "", messageStyle, 10, 10, width - 20, height - 60, dialog,
                                      nullptr);
    }
    else
    {
        // The field fills the text area when there is no message, else it takes the row under the message.
        const int fieldTop = withMessage ? height - 40 - kFieldGap - kFieldHeight : 10;
        const int fieldHeight = withMessage ? kFieldHeight : height - 60;
        edit = platform::CreateWindow(widgets::EDIT_CLASS, "",
                                      platform::WS_CHILD | platform::WS_VISIBLE | widgets::ES_AUTOHSCROLL, 10, fieldTop,
                                      width - 20, fieldHeight, dialog, nullptr);
        // The message runs from the top margin to one gap above the field. If shrinking left it no
        // room, the dialog is made without a message control.
        const int messageHeight = fieldTop - kFieldGap - 10;
        if (edit != nullptr && withMessage && messageHeight > 0)
        {
            m_message = platform::CreateWindow(widgets::EDIT_CLASS, "", messageStyle, 10, 10, width - 20, messageHeight,
                                               dialog, nullptr);
        }
    }
    // Without the edit control the dialog cannot work, so the window goes at once. m_edit stays
    // null and IsOpen stays false.
    if (edit == nullptr)
    {
        CWindow::Destroy();
        return 1;
    }
    platform::SetDlgCtrlID(edit, EDIT_ID);
    // This is the control that displays the message: the edit control in a message dialog, and
    // m_message in input mode. In input mode it can be null, and then no text is set.
    if (HWND shown = inputMode ? m_message : edit)
    {
        if (shown == m_message)
        {
            platform::SetDlgCtrlID(shown, MESSAGE_ID);
        }
        // The message is shown whole, however long.
        platform::SendMessage(shown, widgets::EM_LIMITTEXT, 0, 0);
        // The lines are joined with "\r\n" for the multiline control. With no message in input
        // mode, display stays empty.
        widgets::SetControlText(shown, display);
    }
    const int buttonTop = height - 40;
    const uint32_t buttonStyle = platform::WS_CHILD | platform::WS_VISIBLE;
    HWND ok = nullptr;
    HWND cancel = nullptr;
    if (withCancel)
    {
        // Each button is centred in its own half of the dialog. For a width of 320, OK sits at
        // (160 - 100) / 2 = 30 and Cancel at 160 + 30 = 190.
        ok = platform::CreateWindow(widgets::BUTTON_CLASS, "OK", buttonStyle, (width / 2 - kButtonWidth) / 2, buttonTop,
                                    kButtonWidth, kButtonHeight, dialog, nullptr);
        cancel = platform::CreateWindow(widgets::BUTTON_CLASS, "Cancel", buttonStyle,
                                        width / 2 + (width / 2 - kButtonWidth) / 2, buttonTop, kButtonWidth,
                                        kButtonHeight, dialog, nullptr);
        platform::SetDlgCtrlID(cancel, CANCEL_ID);
    }
    else
    {
        // A lone OK is centred across the whole width: (320 - 100) / 2 = 110.
        ok = platform::CreateWindow(widgets::BUTTON_CLASS, "OK", buttonStyle, (width - kButtonWidth) / 2, buttonTop,
                                    kButtonWidth, kButtonHeight, dialog, nullptr);
    }
    platform::SetDlgCtrlID(ok, OK_ID);

    // m_edit is set only here, after every control exists. IsOpen therefore turns true only for a
    // complete dialog, and each earlier return leaves the dialog closed.
    m_edit = Subclass(edit, m_previousEditProc);
    m_ok = Subclass(ok, m_previousOkProc);
    m_cancel = Subclass(cancel, m_previousCancelProc);
    // Return and Escape close the dialog from the message too, and Tab leads from it to the field.
    m_message = Subclass(m_message, m_previousMessageProc);

    // The controls receive the font only as a pointer, so it must live as long as they do. Destroy
    // removes the controls before it resets the font.
    m_font = std::make_unique<CWidgetFont>(kFace, kFontHeight);
    for (HWND control : {m_edit, m_ok, m_cancel, m_message})
    {
        if (control != nullptr)
        {
            platform::SendMessage(control, platform::WM_SETFONT, reinterpret_cast<WPARAM>(m_font.get()), 0);
        }
    }
    // Focus goes to the field in input mode and to OK in a message dialog. If OK was not made,
    // focus falls back to the edit control.
    platform::SetFocus(inputMode || m_ok == nullptr ? m_edit : m_ok);
    return 0;
}

void CDialog::Destroy()
{
    // Each control still gets its own procedure's WM_DESTROY; its previous procedure is forgotten afterwards.
    for (HWND *control : {&m_cancel, &m_ok, &m_edit, &m_message})
    {
        // Handles that no longer name a window are skipped but still cleared.
        if (*control != nullptr && platform::IsWindow(*control))
        {
            platform::DestroyWindow(*control);
        }
        *control = nullptr;
    }
    // The previous procedures are cleared only after every control has been destroyed. Their
    // WM_DESTROY messages still pass through OnMessage and PreviousProcedure to reach them.
    m_previousCancelProc = nullptr;
    m_previousOkProc = nullptr;
    m_previousEditProc = nullptr;
    m_previousMessageProc = nullptr;
    m_font.reset();
    // The dialog window itself goes last, after its controls.
    CWindow::Destroy();
}

// A window this dialog did not subclass, or a control already cleared, gives null. OnMessage then
// leaves the message and returns true.
platform::WindowProcedure CDialog::PreviousProcedure(HWND control) const
{
    if (control == nullptr)
    {
        return nullptr;
    }
    if (control == m_edit)
    {
        return m_previousEditProc;
    }
    if (control == m_ok)
    {
        return m_previousOkProc;
    }
    if (control == m_cancel)
    {
        return m_previousCancelProc;
    }
    if (control == m_message)
    {
        return m_previousMessageProc;
    }
    return nullptr;
}

void CDialog::LimitText(int chars)
{
    // Only the text input is limited. A negative count becomes 0, which means no limit.
    if (m_inputMode && m_edit != nullptr)
    {
        platform::SendMessage(m_edit, widgets::EM_LIMITCHARS, static_cast<WPARAM>(std::max(chars, 0)), 0);
    }
}

void CDialog::Close(bool ok)
{
    // Within GUARD_MS of Show, a button, Return or Escape is swallowed and the dialog stays open.
    if (CTimer::GetInstance()->GetTime() - m_openTime < GUARD_MS)
    {
        return;
    }
    // The text is read first, because Destroy removes the edit control.
    const std::string text = m_edit != nullptr ? widgets::GetControlText(m_edit) : std::string();
    // Running a copy keeps the function alive even if the callback replaces or clears m_callback.
    const Callback callback = m_callback;
    if (callback)
    {
        callback(ok, text);
    }
    // The dialog is still open while the callback runs, so a Show made from inside the callback
    // returns 1.
    Destroy();
}

bool CDialog::OnMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT &result)
{
    switch (message)
    {
    // wParam carries the canvas to paint with. The result of 1 reports that the background has
    // been painted.
    case platform::WM_ERASEBKGND:
        if (wParam != 0)
        {
            platform::RECT client{};
            platform::GetClientRect(window, client);
            reinterpret_cast<CWidgetCanvas *>(wParam)->FillRect(client, widgets::GetSysColor(widgets::COLOR_BTNFACE));
        }
        result = 1;
        return false;
    case platform::WM_CTLCOLORSTATIC:
        // Only the control showing the message is given the button-face background, so its
        // read-only text blends into the dialog. Other controls leave result untouched.
        if (reinterpret_cast<HWND>(lParam) == (m_inputMode ? m_message : m_edit) && lParam != 0 && wParam != 0)
        {
            auto &canvas = *reinterpret_cast<CWidgetCanvas *>(wParam);
            canvas.SetBkMode(CWidgetCanvas::TRANSPARENT);
            canvas.SetTextColor(widgets::GetSysColor(widgets::COLOR_WINDOWTEXT));
            canvas.SetBkColor(widgets::GetSysColor(widgets::COLOR_BTNFACE));
            result = widgets::GetSysColorBrush(widgets::COLOR_BTNFACE);
        }
        return false;
    case platform::WM_COMMAND:
        // The low word of wParam is the ID that Show gave the control with SetDlgCtrlID.
        if (platform::LoWord(wParam) == static_cast<uint32_t>(OK_ID))
        {
            Close(true);
            return false;
        }
        if (platform::LoWord(wParam) == static_cast<uint32_t>(CANCEL_ID))
        {
            Close(false);
            return false;
        }
        break;
    // Return and Escape act from any subclassed control or from the dialog. During the guard time
    // they are consumed without closing it.
    case platform::WM_KEYDOWN:
        switch (wParam)
        {
        case static_cast<WPARAM>(platform::VK_RETURN):
            Close(true);
            return false;
        case static_cast<WPARAM>(platform::VK_ESCAPE):
            Close(false);
            return false;
        // The focus cycle runs message, field, OK, Cancel (or the field when there is no Cancel),
        // then back to the field. In a message dialog the edit control is the read-only message.
        case static_cast<WPARAM>(platform::VK_TAB):
            if (window == m_message)
            {
                platform::SetFocus(m_edit);
            }
            else if (window == m_edit)
            {
                platform::SetFocus(m_ok);
            }
            else if (window == m_ok)
            {
                platform::SetFocus(m_cancel != nullptr ? m_cancel : m_edit);
            }
            else if (window == m_cancel)
            {
                platform::SetFocus(m_edit);
            }
            return false;
        default:
            break;
        }
        break;
    case platform::WM_CLOSE:
        // Neither the system's close nor Alt+F4 closes the dialog: only its buttons and keys do.
        return false;
    default:
        break;
    }
    // Any message of a control that the switch did not consume goes to the control's original
    // procedure, which keeps its own handling. This method returns true only when neither the
    // switch nor a previous procedure took the message.
    if (window != GetHwnd() && window != nullptr)
    {
        const platform::WindowProcedure previous = PreviousProcedure(window);
        if (previous != nullptr)
        {
            result = platform::CallWindowProc(previous, window, message, wParam, lParam);
            return false;
        }
    }
    return true;
}

} // namespace tavmere
