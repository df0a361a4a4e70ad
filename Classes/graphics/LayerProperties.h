// Display properties given as scenario attributes (left, top, alpha, scales in percent, flips, clip,
// blend mode), applied to a display object in one fixed order.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{

class IDisplayObject;

// Percent to 16.16 fixed point, truncating toward zero: 100 -> 65536, 33 -> 21626, -50 -> -32768.
int PercentToFixed(int percent);
// 16.16 fixed point to percent, truncating toward zero: 65536 -> 100, 21626 -> 32, -32768 -> -50.
int FixedToPercent(int fixed);

// The blend-mode keywords of scenario attributes: "normal", "add", "multiply", "screen". False for any other
// text (the mode is then left as it is).
bool ParseLayerMode(const std::string &text, int &mode);
// The keyword of a blend mode; null for a mode without one (colour key, unknown values).
const char *LayerModeName(int mode);

// Decimal integer as scenario attributes read it: leading blanks and a sign accepted, reading stops at
// the first other character, no digits give 0 ("12px" is 12). Values beyond the int range are clamped.
int ParseAttributeInt(const std::string &text);

// Applies every property key present in the attribute map through the object's setters, in the order
// left, top, alpha, anchorx, anchory, rotate, xscale, yscale, reversex, reversey, visible, clip,
// layermode. Unknown keys and unreadable clip or layermode values are ignored.
void ApplyLayerProperties(const std::shared_ptr<IDisplayObject> &object,
                          const std::map<std::string, std::string> &attributes);
// The keys ApplyLayerProperties reads, in that order.
const std::vector<std::string> &LayerPropertyNames();

} // namespace tavmere
