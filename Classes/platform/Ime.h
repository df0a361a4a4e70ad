// The system's input method (IBus, Fcitx and the like through SDL's text input), offered the way the
// engine's IME code expects an input context: composition and result strings read while a
// WM_IME_COMPOSITION message is handled, an open status, and a place for the input method's window.
// Text input is on while at least one input context is held; the game's keys never reach the input
// method otherwise. The input method's candidate list cannot be read: it stays in the input method's
// own window.
#pragma once

#include "platform/Window.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavmere
{
namespace platform
{

struct ImeContext;
using InputContext = ImeContext *;

// What a WM_IME_COMPOSITION message carries (its lParam) and what ImmGetCompositionString reads.
constexpr uint32_t GCS_COMPSTR = 0x0008;
constexpr uint32_t GCS_CURSORPOS = 0x0080;
constexpr uint32_t GCS_RESULTSTR = 0x0800;

// WM_IME_NOTIFY notifications (wParam).
constexpr WPARAM IMN_CHANGECANDIDATE = 0x0003;
constexpr WPARAM IMN_CLOSECANDIDATE = 0x0004;
constexpr WPARAM IMN_OPENCANDIDATE = 0x0005;
constexpr WPARAM IMN_SETOPENSTATUS = 0x0008;

// WM_IME_SETCONTEXT lParam: the input method's own composition window, guide line and candidate
// windows (ISC_SHOWUIALL) are the bits outside this mask.
constexpr LPARAM ISC_SHOWUI_MASK = 0x3FFFFFF0;

// The input context of a window (one for the whole process: the system's text input has no more);
// null when the handle is no window. Holding it turns text input on; each call must be matched by
// ImmReleaseContext.
InputContext ImmGetContext(WindowHandle window);
// Ends one hold; text input goes off when the last hold ends (a composition under way is dropped).
// False for a context that is not held.
bool ImmReleaseContext(WindowHandle window, InputContext context);
// Whether any context is held (the system's text input is on).
bool IsTextInputOn();

// The open status is the engine's own flag: the player switches the system's input method on and off
// with its own key, which no program can do for them here.
bool ImmSetOpenStatus(InputContext context, bool open);
bool ImmGetOpenStatus(InputContext context);

// The composition (GCS_COMPSTR) or the result (GCS_RESULTSTR) string, UTF-8, as of the
// WM_IME_COMPOSITION message being handled; "" for anything else.
std::string ImmGetCompositionString(InputContext context, uint32_t index);
// The cursor inside the composition, in characters.
int ImmGetCompositionCursor(InputContext context);

// The candidate list: always false (none) here, the list being drawn by the input method itself.
bool ImmGetCandidateList(InputContext context, std::vector<std::string> &candidates, size_t &selection);

// Where the input method shows its window: below this rectangle of a window's client area (the
// caret or the composition).
void ImmSetCompositionWindow(InputContext context, WindowHandle window, const RECT &clientRect);

// Used by the message queue. The translation of SDL's text-editing events: a non-empty composition
// (with its cursor), or the empty one that ends it, and committed text. Each returns the messages to
// queue for the focus window, in order; a composition message carries in its wParam the key under which
// its strings wait until it is dispatched.
struct ImeMessage
{
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<ImeMessage> TranslateTextEditing(const std::string &utf8, int cursor);
std::vector<ImeMessage> TranslateTextInput(const std::string &utf8);
// Called as an input-method message is dispatched: the strings it carries become the context's.
void OnImeMessageDispatched(uint32_t message, WPARAM wParam);
// Forgets every waiting string and the composition state (queue emptied, SDL stopped).
void ResetIme();

} // namespace platform
} // namespace tavmere
