// What the edit control's files share: the margin around its text, the clock its caret blinks by and the
// modifier keys. Private to CEditControl*.cpp.
#pragma once

#include "platform/CTimer.h"
#include "platform/Input.h"

#include <cstdint>

namespace tavmere
{
namespace edit_control_detail
{

// Pixels between the control's edge and its text.
constexpr int kMargin = 2;

inline uint32_t Now()
{
    return CTimer::GetInstance()->GetTime();
}

// The modifiers as of the key or mouse message being handled.
inline bool Shift()
{
    return platform::GetKeyState(platform::VK_SHIFT);
}

inline bool Control()
{
    return platform::GetKeyState(platform::VK_CONTROL);
}

} // namespace edit_control_detail
} // namespace tavmere
