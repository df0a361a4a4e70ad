// Fixed texts of the engine's log lines that several engine files write (UTF-8; converted to the game's
// character set where they enter a line).
#pragma once

namespace tavmere
{

inline constexpr const char *MSG_PLACE_NOT_FOUND = "指定された場所は見つかりません。";
// A tag lacks a parameter it cannot do without (or was given one it cannot use).
inline constexpr const char *MSG_MISSING_PARAMETERS = "パラメータが不足しているか、間違っています。";

} // namespace tavmere
