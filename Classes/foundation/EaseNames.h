// The names scenarios give the easing curves of TTween (ease= of the tween tags): "none" for the linear curve and
// "easein_quad" to "easeinout_bounce" for curves 1 to 30, in the order of EASE_TYPE. One table for every tag.
#pragma once

#include <string>

namespace tavmere
{

// What an absent or unknown name gives: the layer tweens ("lytween") run it linear as curve 0; the text tweens
// ("scetween") keep 31, a number outside the table that TTween also runs linear but that saves stay apart with.
constexpr int EASE_UNKNOWN_LAYER_TWEEN = 0;
constexpr int EASE_UNKNOWN_TEXT_TWEEN = 31;

// The curve number of a name (exact, lower case), else unknown. A tag handler calls, for example,
//   tween->SetEaseType(EaseFromName(block.GetAttribute("ease"), EASE_UNKNOWN_LAYER_TWEEN));
int EaseFromName(const std::string &name, int unknown);
// The name of a curve number 0 to 30; null for any other number.
const char *EaseName(int ease);

} // namespace tavmere
