// The text field: its host window, the subclassed edit control and the reports of its text.
#include "win32/CTextField.h"

#include "foundation/Log.h"
#include "platform/CTimer.h"
#include "platform/Input.h"
#include "win32/CWindow.h"
#include "win32/widgets/CWidgetFont.h"
#include "win32/widgets/Controls.h"

#include <cstdio>

namespace tavmere
{
namespace
{

// The same name is set as a property on the edit control, and EditProc finds its field through it,
// since that static procedure gets only the window handle.
const char *const kCoreProperty = "core";
// The face of the field's text, at the field's height.
const char *const kFieldFace = "ＭＳ ゴシック";
constexpr platform::WPARAM kReturn = 13;

} // namespace

CTextField::CTextField() = default;

CTextField::~CTextField()
{
    // IsWindow keeps DestroyWindow off a handle that is no longer a window. The edit goes before
    // the host, whose CWindow destroys its window when the reset below deletes it.
    if (m_edit != nullptr && platform::IsWindow(m_edit))
    {
        platform::DestroyWindow(m_edit);
    }
    m_edit = nullptr;
    m_previousEditProc = nullptr;
    m_font.reset();
    m_host.reset();
}

CTextField::HWND CTextField::GetHostHwnd() const
{
    return m_host ? m_host->GetHwnd() : nullptr;
}

void CTextField::MakeFont(int height)
{
    m_font = std::make_unique<CWidgetFont>(kFieldFace, height);
}

// The first call builds the host window and, through its WM_CREATE, the edit control. Later calls
// only move and resize both and make a font for the new height.
int CTextField::Create(int x, int y, int width, int height, const std::string &text)
{
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    if (!m_host)
    {
        CWindow *main = CWindow::GetMainWindow();
        if (main == nullptr)
        {
            return 1;
        }
        widgets::RegisterControlClasses();
        m_host = std::make_unique<CWindow>();
        m_creationTime = CTimer::GetInstance()->GetTime();
        // The hook must be in place before m_host->Create, because the WM_CREATE it sends is where
        // OnMessage makes m_edit.
        m_host->AddMessageHook(reinterpret_cast<uintptr_t>(this),
                               [this](HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT &result) {
                                   return OnMessage(window, message, wParam, lParam, result);
                               });
        // The class name carries this object's address, so two live fields never register the same
        // class, which CWindow::Create refuses.
        char className[64];
        std::snprintf(className, sizeof(className), "TavmereTextField#0x%llX",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
        // m_edit is still null here when OnMessage could not make the edit control, even though
        // the host window exists.
        if (m_host->Create(x, y, width, height, 0, className, "", platform::WS_CHILD, platform::SW_SHOW,
                           main->GetHwnd()) != 0 ||
            m_edit == nullptr)
        {
            // Made again by the next call.
            m_edit = nullptr;
            m_host.reset();
            return 1;
        }
        platform::SetFocus(m_edit);
    }
    else
    {
        // The host is placed in the main window's client coordinates, and the edit fills the host
        // from its origin.
        platform::SetWindowPos(m_host->GetHwnd(), platform::ZORDER::UNCHANGED, x, y, width, height,
                               platform::SWP_NOZORDER);
        platform::SetWindowPos(m_edit, platform::ZORDER::UNCHANGED, 0, 0, width, height, platform::SWP_NOZORDER);
        MakeFont(height);
        platform::SendMessage(m_edit, platform::WM_SETFONT, reinterpret_cast<WPARAM>(m_font.get()), 0);
    }
    // An empty text keeps what the field shows. On failure the log gives the kept length, read
    // back through GetText.
    if (!text.empty() && !widgets::SetControlText(m_edit, text))
    {
        Log(LOG_WARNING, "the text field's text is longer than %u bytes: only its first %u bytes are shown",
            static_cast<unsigned>(MAX_TEXT_BYTES), static_cast<unsigned>(GetText().size()));
    }
    return 0;
}

std::string CTextField::GetText()
{
    return m_edit != nullptr ? widgets::GetControlText(m_edit, MAX_TEXT_BYTES) : std::string();
}

void CTextField::ReportChange()
{
    if (m_onChange)
    {
        // A copy, so the callback may replace or clear m_onChange while it runs.
        const auto onChange = m_onChange;
        onChange(GetText());
    }
}

bool CTextField::OnMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT &result)
{
    // The edit's EN_CHANGE reaches the host as WM_COMMAND with the edit's handle in lParam. m_edit
    // is tested so that a null handle is not matched before the edit exists. Returning false stops
    // the later hooks and default processing.
    if (message == platform::WM_COMMAND && reinterpret_cast<HWND>(lParam) == m_edit && m_edit != nullptr &&
        platform::HiWord(wParam) == widgets::EN_CHANGE)
    {
        ReportChange();
        result = 0;
        return false;
    }
    // True passes every message other than WM_CREATE on to later hooks and the default procedure.
    if (message != platform::WM_CREATE)
    {
        return true;
    }
    platform::RECT client{};
    platform::GetClientRect(window, client);
    m_edit = platform::CreateWindow(widgets::EDIT_CLASS, "",
                                    platform::WS_CHILD | platform::WS_VISIBLE | widgets::ES_AUTOHSCROLL, 0, 0,
                                    client.right, client.bottom, window, this);
    // Returning 0 lets the host's creation go on; Create then finds m_edit null and fails.
    if (m_edit == nullptr)
    {
        result = 0;
        return false;
    }
    // The property is set before subclassing, so EditProc can find the field from its first
    // message.
    platform::SetProp(m_edit, kCoreProperty, this);
    m_previousEditProc = platform::SetWindowProcedure(m_edit, &CTextField::EditProc);
    // The text is held whole within what GetText can return.
    platform::SendMessage(m_edit, widgets::EM_LIMITTEXT, MAX_TEXT_BYTES, 0);
    MakeFont(client.bottom);
    platform::SendMessage(m_edit, platform::WM_SETFONT, reinterpret_cast<WPARAM>(m_font.get()), 0);
    result = 0;
    return false;
}

CTextField::LRESULT CTextField::EditProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (window == nullptr)
    {
        return 0;
    }
    // A window without the field's property gets 0, and its message reaches no other procedure.
    auto *field = static_cast<CTextField *>(platform::GetProp(window, kCoreProperty));
    if (field == nullptr)
    {
        return 0;
    }
    switch (message)
    {
    case platform::WM_CHAR:
        if (wParam == kReturn)
        {
            // Copies: the callbacks may release the field.
            const auto onDecide = field->m_onDecide;
            // This is measured before ReportChange, because the field may be gone afterwards.
            // Example: created at 5000 ms, Return at 5800 ms gives 800, which is not above 1000,
            // so only the change is reported.
            const bool late = CTimer::GetInstance()->GetTime() - field->m_creationTime > DECIDE_GUARD_MS;
            field->ReportChange();
            if (late && onDecide)
            {
                onDecide();
            }
            return 0;
        }
        // The edit control reports the text after the character with EN_CHANGE.
        return platform::CallWindowProc(field->m_previousEditProc, window, message, wParam, lParam);
    case platform::WM_SYSKEYDOWN:
        // This is the header's Alt+F4, posting WM_DESTROY to the main window. Every other system
        // key is swallowed with 0 and never reaches the edit's previous procedure.
        if (wParam == static_cast<WPARAM>(platform::VK_F1 + 3))
        {
            if (CWindow *main = CWindow::GetMainWindow())
            {
                platform::PostMessage(main->GetHwnd(), platform::WM_DESTROY, 0, 0);
            }
        }
        return 0;
    default:
        return platform::CallWindowProc(field->m_previousEditProc, window, message, wParam, lParam);
    }
}

} // namespace tavmere
