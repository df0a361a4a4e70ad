// Input-method text input printed into a text layer.
#include "win32/CIme.h"

#include "foundation/StringUtil.h"
#include "platform/Charset.h"
#include "text/CTextLayer.h"
#include "win32/CWindow.h"
#include "win32/widgets/Controls.h"

namespace tavmere
{
namespace
{

constexpr char32_t kBackspace = 8;
constexpr char32_t kReturn = 13;
// Control characters up to here are swallowed; 30 and above are text, as the original kept them.
constexpr char32_t kLastIgnoredControl = 29;

} // namespace

CIme::~CIme()
{
    CIme::Stop();
}

int CIme::Charset() const
{
    return m_layer ? m_layer->GetCharset() : CHARSET::SJIS;
}

int CIme::Start(const std::shared_ptr<CTextLayer> &layer, int, int, const std::string &text)
{
    Stop();
    CWindow *main = CWindow::GetMainWindow();
    if (main == nullptr)
    {
        return 1;
    }
    main->AddMessageHook(reinterpret_cast<uintptr_t>(this),
                         [this](HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT &result) {
                             return OnMessage(window, message, wParam, lParam, result);
                         });
    m_layer = layer;
    m_inputText = text;
    m_contextWindow = main->GetHwnd();
    m_context = platform::ImmGetContext(m_contextWindow);
    Redraw();
    // The player turns the input method on with its own key when they want it.
    platform::ImmSetOpenStatus(m_context, false);
    return 0;
}

void CIme::Stop()
{
    m_finished = false;
    m_imeOpen = false;
    m_inputText.clear();
    m_composition.clear();
    m_candidates.clear();
    if (m_context != nullptr)
    {
        platform::ImmSetOpenStatus(m_context, false);
        platform::ImmReleaseContext(m_contextWindow, m_context);
        m_context = nullptr;
        m_contextWindow = nullptr;
    }
    if (CWindow *main = CWindow::GetMainWindow())
    {
        main->RemoveMessageHook(reinterpret_cast<uintptr_t>(this));
    }
}

bool CIme::ReadCandidateList(std::vector<std::string> &candidates, size_t &selection)
{
    return platform::ImmGetCandidateList(m_context, candidates, selection);
}

void CIme::Redraw()
{
    if (!m_layer || m_finished)
    {
        return;
    }
    if (m_onChange)
    {
        const auto onChange = m_onChange;
        onChange(m_inputText);
    }
    CTextLayer &layer = *m_layer;
    layer.Clear();
    layer.Print(m_inputText.c_str());
    CTextLayer::CProperty &property = layer.GetProperty();
    const CTextLayer::CProperty::STYLE style = property.m_style;
    property.m_style = style | CTextLayer::CProperty::STYLE::UNDERLINE;
    layer.Print(m_composition.c_str());
    property.m_style = style;
    if (m_candidates.empty())
    {
        layer.Print("_");
    }
    else
    {
        layer.NewLine();
        for (const std::string &candidate : m_candidates)
        {
            const std::string shown = candidate == m_composition ? "[" + candidate + "] " : candidate + " ";
            layer.Print(shown.c_str());
        }
    }
    if (m_context != nullptr)
    {
        // The input method's window opens under the text, where the layer shows it when the game's picture is
        // drawn at its own size.
        const int left = layer.GetX() + property.m_left;
        const int top = layer.GetY() + property.m_top;
        const platform::RECT text{left, top, left + layer.GetTextWidth(), top + layer.GetTextHeight()};
        platform::ImmSetCompositionWindow(m_context, m_contextWindow, text);
    }
}

void CIme::RemoveLastCharacter()
{
    // Walked from the start: a Shift_JIS trail byte can look like a lead byte.
    size_t last = 0;
    for (size_t offset = 0; offset < m_inputText.size(); offset += CharLength(m_inputText, offset, Charset()))
    {
        last = offset;
    }
    m_inputText.erase(last);
}

void CIme::OnCharacter(char32_t c)
{
    std::string bytes;
    if (c < 0x80)
    {
        bytes = std::string(1, static_cast<char>(c));
    }
    else
    {
        std::string utf8;
        AppendUtf8(utf8, c);
        // A character the game's character set cannot hold is refused.
        if (utf8.empty() || !widgets::FromUtf8(utf8, Charset(), bytes))
        {
            return;
        }
    }
    m_inputText += bytes;
    Redraw();
}

bool CIme::OnMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT &result)
{
    if (!m_layer || m_finished)
    {
        return true;
    }
    switch (message)
    {
    case platform::WM_IME_SETCONTEXT:
        // The input method's own composition, guide and candidate windows are not wanted.
        result = platform::DefWindowProc(window, message, wParam, lParam & platform::ISC_SHOWUI_MASK);
        return false;
    case platform::WM_IME_NOTIFY:
        switch (wParam)
        {
        case platform::IMN_OPENCANDIDATE:
        case platform::IMN_CHANGECANDIDATE:
        {
            std::vector<std::string> list;
            size_t selection = 0;
            if (ReadCandidateList(list, selection) && !list.empty())
            {
                m_composition.clear();
                m_candidates.clear();
                for (size_t i = 0; i < list.size(); ++i)
                {
                    m_candidates.push_back(Utf8ToCharset(list[i], Charset()));
                    if (i == selection)
                    {
                        m_composition = m_candidates.back();
                    }
                }
                Redraw();
            }
            break;
        }
        case platform::IMN_CLOSECANDIDATE:
            m_candidates.clear();
            break;
        case platform::IMN_SETOPENSTATUS:
            m_imeOpen = !m_imeOpen;
            break;
        default:
            break;
        }
        return false;
    case platform::WM_IME_STARTCOMPOSITION:
        m_composition.clear();
        m_candidates.clear();
        return false;
    case platform::WM_IME_COMPOSITION:
        if ((lParam & platform::GCS_RESULTSTR) != 0)
        {
            const std::string result8 = platform::ImmGetCompositionString(m_context, platform::GCS_RESULTSTR);
            std::string converted;
            // A result goes in whole; one the game's character set cannot hold is refused.
            if (!result8.empty() && widgets::FromUtf8(result8, Charset(), converted))
            {
                m_inputText += converted;
                m_composition.clear();
                m_candidates.clear();
                Redraw();
            }
        }
        if ((lParam & platform::GCS_COMPSTR) != 0)
        {
            const std::string composition = platform::ImmGetCompositionString(m_context, platform::GCS_COMPSTR);
            // An empty composition leaves the shown one; the end of the composition clears it.
            if (!composition.empty())
            {
                m_composition = Utf8ToCharset(composition, Charset());
                Redraw();
            }
        }
        return false;
    case platform::WM_IME_ENDCOMPOSITION:
        m_composition.clear();
        m_candidates.clear();
        Redraw();
        return false;
    case platform::WM_CHAR:
    {
        const auto c = static_cast<char32_t>(wParam);
        if (c == kBackspace)
        {
            RemoveLastCharacter();
            Redraw();
            return false;
        }
        if (c == kReturn)
        {
            m_finished = true;
            // Copies: the callbacks may release this object.
            const auto onChange = m_onChange;
            const auto onDecide = m_onDecide;
            const std::string text = m_inputText;
            if (onChange)
            {
                onChange(text);
            }
            if (onDecide)
            {
                onDecide();
            }
            return false;
        }
        if (c >= 1 && c <= kLastIgnoredControl)
        {
            return false;
        }
        // While the input method is on, its text arrives as composition results.
        if (m_imeOpen)
        {
            return true;
        }
        OnCharacter(c);
        return false;
    }
    default:
        return true;
    }
}

} // namespace tavmere
