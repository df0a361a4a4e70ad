// The input context over SDL's text input and text-editing events.
#include "platform/Ime.h"

#include "platform/Charset.h"

#include <SDL.h>

#include <map>

namespace tavmere
{
namespace platform
{

struct ImeContext
{
    int holds = 0;
    bool open = false;
    // As of the composition message being handled.
    std::string composition;
    int cursor = 0;
    std::string result;
};

namespace
{

ImeContext g_context;
// Whether the composition messages queued so far leave a composition open (the translation's view;
// the context's strings follow only as the messages are dispatched).
bool g_composing = false;

struct CPayload
{
    uint32_t flags = 0;
    std::string composition;
    int cursor = 0;
    std::string result;
};

// Strings of composition messages not dispatched yet, by key. A message that is never dispatched
// (taken off the queue some other way) leaves its entry behind: the oldest go when there are many.
std::map<WPARAM, CPayload> g_payloads;
WPARAM g_nextKey = 1;
constexpr size_t MAX_WAITING_PAYLOADS = 256;

ImeMessage QueuePayload(CPayload payload)
{
    while (g_payloads.size() >= MAX_WAITING_PAYLOADS)
    {
        g_payloads.erase(g_payloads.begin());
    }
    const WPARAM key = g_nextKey++;
    const LPARAM flags = static_cast<LPARAM>(payload.flags);
    g_payloads[key] = std::move(payload);
    return ImeMessage{WM_IME_COMPOSITION, key, flags};
}

} // namespace

InputContext ImmGetContext(WindowHandle window)
{
    if (!IsWindow(window))
    {
        return nullptr;
    }
    if (g_context.holds++ == 0)
    {
        SDL_StartTextInput();
    }
    return &g_context;
}

bool ImmReleaseContext(WindowHandle, InputContext context)
{
    if (context != &g_context || g_context.holds == 0)
    {
        return false;
    }
    if (--g_context.holds == 0)
    {
        // SDL drops events of both kinds while text input is off; a composition left open ends here.
        SDL_StopTextInput();
        g_composing = false;
        g_context.composition.clear();
        g_context.cursor = 0;
    }
    return true;
}

bool IsTextInputOn()
{
    return g_context.holds > 0;
}

bool ImmSetOpenStatus(InputContext context, bool open)
{
    if (context != &g_context)
    {
        return false;
    }
    g_context.open = open;
    return true;
}

bool ImmGetOpenStatus(InputContext context)
{
    return context == &g_context && g_context.open;
}

std::string ImmGetCompositionString(InputContext context, uint32_t index)
{
    if (context != &g_context)
    {
        return std::string();
    }
    switch (index)
    {
    case GCS_COMPSTR:
        return g_context.composition;
    case GCS_RESULTSTR:
        return g_context.result;
    default:
        return std::string();
    }
}

int ImmGetCompositionCursor(InputContext context)
{
    return context == &g_context ? g_context.cursor : 0;
}

bool ImmGetCandidateList(InputContext, std::vector<std::string> &candidates, size_t &selection)
{
    candidates.clear();
    selection = 0;
    return false;
}

void ImmSetCompositionWindow(InputContext context, WindowHandle window, const RECT &clientRect)
{
    const WindowHandle topLevel = GetTopLevelWindow(window);
    if (context != &g_context || topLevel == nullptr)
    {
        return;
    }
    POINT corner{clientRect.left, clientRect.top};
    ClientToScreen(window, corner);
    ScreenToClient(topLevel, corner);
    SDL_Rect rect{corner.x, corner.y, clientRect.right - clientRect.left, clientRect.bottom - clientRect.top};
    SDL_SetTextInputRect(&rect);
}

std::vector<ImeMessage> TranslateTextEditing(const std::string &utf8, int cursor)
{
    std::vector<ImeMessage> messages;
    if (utf8.empty())
    {
        // The composition was cancelled or emptied; a commit, if any, comes as text input.
        if (g_composing)
        {
            g_composing = false;
            CPayload payload;
            payload.flags = GCS_COMPSTR | GCS_CURSORPOS;
            messages.push_back(QueuePayload(std::move(payload)));
            messages.push_back(ImeMessage{WM_IME_ENDCOMPOSITION, 0, 0});
        }
        return messages;
    }
    if (!g_composing)
    {
        g_composing = true;
        messages.push_back(ImeMessage{WM_IME_STARTCOMPOSITION, 0, 0});
    }
    CPayload payload;
    payload.flags = GCS_COMPSTR | GCS_CURSORPOS;
    payload.composition = utf8;
    payload.cursor = cursor < 0 ? 0 : cursor;
    messages.push_back(QueuePayload(std::move(payload)));
    return messages;
}

std::vector<ImeMessage> TranslateTextInput(const std::string &utf8)
{
    std::vector<ImeMessage> messages;
    if (utf8.empty())
    {
        return messages;
    }
    if (g_composing)
    {
        // The composition is committed: its result replaces it.
        g_composing = false;
        CPayload payload;
        payload.flags = GCS_RESULTSTR | GCS_COMPSTR | GCS_CURSORPOS;
        payload.result = utf8;
        messages.push_back(QueuePayload(std::move(payload)));
        messages.push_back(ImeMessage{WM_IME_ENDCOMPOSITION, 0, 0});
        return messages;
    }
    for (char32_t c : DecodeUtf8(utf8))
    {
        messages.push_back(ImeMessage{WM_CHAR, static_cast<WPARAM>(c), 1});
    }
    return messages;
}

void OnImeMessageDispatched(uint32_t message, WPARAM wParam)
{
    switch (message)
    {
    case WM_IME_STARTCOMPOSITION:
        g_context.composition.clear();
        g_context.cursor = 0;
        g_context.result.clear();
        break;
    case WM_IME_COMPOSITION:
    {
        auto it = g_payloads.find(wParam);
        if (it == g_payloads.end())
        {
            return;
        }
        g_context.composition = it->second.composition;
        g_context.cursor = it->second.cursor;
        g_context.result = it->second.result;
        g_payloads.erase(it);
        break;
    }
    case WM_IME_ENDCOMPOSITION:
        g_context.composition.clear();
        g_context.cursor = 0;
        break;
    default:
        break;
    }
}

void ResetIme()
{
    g_payloads.clear();
    g_composing = false;
    g_context = ImeContext();
}

} // namespace platform
} // namespace tavmere
