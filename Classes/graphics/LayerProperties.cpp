// Display properties from scenario attributes.
#include "graphics/LayerProperties.h"

#include "foundation/CRect.h"
#include "foundation/StringUtil.h"
#include "foundation/WrappingInt.h"
#include "graphics/IDisplayObject.h"

#include <cstdint>
#include <vector>

namespace tavmere
{

// Splits the percent into whole hundreds and a remainder, then joins them through ClampToInt: 150
// gives 1 * 65536 plus 50 * 65536 / 100 = 32768, so 98304. C++ truncates both parts toward zero,
// so -50 gives 0 plus -32768.
int PercentToFixed(int percent)
{
    // The two halves keep the product inside 32 bits for every percent the int range holds.
    const int64_t whole = static_cast<int64_t>(percent / 100) * 65536;
    const int64_t part = static_cast<int64_t>(percent % 100) * 65536 / 100;
    return ClampToInt(whole + part);
}

int FixedToPercent(int fixed)
{
    // Widened to 64 bits before multiplying by 100, because a fixed value above INT_MAX / 100
    // would overflow an int product. The division truncates toward zero: 21626 * 100 / 65536 is
    // 32.99, which gives 32.
    return static_cast<int>(static_cast<int64_t>(fixed) * 100 / 65536);
}

bool ParseLayerMode(const std::string &text, int &mode)
{
    // The candidates, tried in this order. The text must equal a keyword exactly, as std::string
    // compares it, so letter case counts.
    static const int kModes[] = {IDisplayObject::NORMAL, IDisplayObject::ADD, IDisplayObject::MULTIPLY,
                                 IDisplayObject::SCREEN};
    for (int candidate : kModes)
    {
        if (text == LayerModeName(candidate))
        {
            // The mode is written only on a match; on failure the caller's value stays as it was.
            mode = candidate;
            return true;
        }
    }
    return false;
}

const char *LayerModeName(int mode)
{
    switch (mode)
    {
    case IDisplayObject::NORMAL:
        return "normal";
    case IDisplayObject::ADD:
        return "add";
    case IDisplayObject::MULTIPLY:
        return "multiply";
    case IDisplayObject::SCREEN:
        return "screen";
    default:
        return nullptr;
    }
}

int ParseAttributeInt(const std::string &text)
{
    // The parsing rules are those of DecimalToInt; the header describes them.
    return DecimalToInt(text);
}

namespace
{

bool Flag(const std::string &value)
{
    // Only the exact text "0" is false. "00", " 0" and "false" all count as true.
    return value != "0";
}

// Each display property and how its value is set, in the order they are applied.
struct CLayerProperty
{
    const char *key;
    void (*apply)(IDisplayObject &object, const std::string &value);
};

// The table's order is the order in which properties are applied and the order LayerPropertyNames
// lists. The scale rows go through PercentToFixed, so "50" sets 32768.
const CLayerProperty LAYER_PROPERTIES[] = {
    {"left", [](IDisplayObject &o, const std::string &v) { o.SetLeft(ParseAttributeInt(v)); }},
    {"top", [](IDisplayObject &o, const std::string &v) { o.SetTop(ParseAttributeInt(v)); }},
    {"alpha", [](IDisplayObject &o, const std::string &v) { o.SetAlpha(ParseAttributeInt(v)); }},
    {"anchorx", [](IDisplayObject &o, const std::string &v) { o.SetAnchorX(ParseAttributeInt(v)); }},
    {"anchory", [](IDisplayObject &o, const std::string &v) { o.SetAnchorY(ParseAttributeInt(v)); }},
    {"rotate", [](IDisplayObject &o, const std::string &v) { o.SetRotate(ParseAttributeInt(v)); }},
    {"xscale", [](IDisplayObject &o, const std::string &v) { o.SetXScale(PercentToFixed(ParseAttributeInt(v))); }},
    {"yscale", [](IDisplayObject &o, const std::string &v) { o.SetYScale(PercentToFixed(ParseAttributeInt(v))); }},
    {"reversex", [](IDisplayObject &o, const std::string &v) { o.SetReverseX(Flag(v)); }},
    {"reversey", [](IDisplayObject &o, const std::string &v) { o.SetReverseY(Flag(v)); }},
    {"visible", [](IDisplayObject &o, const std::string &v) { o.SetVisible(Flag(v)); }},
    {"clip",
     [](IDisplayObject &o, const std::string &v) {
         // The clip is set only when the split gives exactly four parts; any other count leaves
         // the clip unchanged.
         std::vector<std::string> parts;
         SplitTokens(v.c_str(), parts, ",");
         if (parts.size() == 4)
             o.SetClip(CRect(ParseAttributeInt(parts[0]), ParseAttributeInt(parts[1]), ParseAttributeInt(parts[2]),
                             ParseAttributeInt(parts[3]), true));
     }},
    {"layermode",
     [](IDisplayObject &o, const std::string &v) {
         // The initial 0 is never used: the setter runs only when ParseLayerMode has written a
         // mode.
         int mode = 0;
         if (ParseLayerMode(v, mode))
             o.SetLayerMode(static_cast<IDisplayObject::LAYER_MODE>(mode));
     }},
};

} // namespace

void ApplyLayerProperties(const std::shared_ptr<IDisplayObject> &object,
                          const std::map<std::string, std::string> &attributes)
{
    // A null object receives nothing.
    if (!object)
        return;
    // Walks the table, not the map, so the application order is fixed by the table and not by the
    // map's sorted key order. Keys that are not in the table are never looked at.
    for (const CLayerProperty &property : LAYER_PROPERTIES)
    {
        const auto value = attributes.find(property.key);
        if (value != attributes.end())
            property.apply(*object, value->second);
    }
}

const std::vector<std::string> &LayerPropertyNames()
{
    // Built once, on the first call, from the table; C++ static initialisation makes that first
    // call safe across threads.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> made;
        for (const CLayerProperty &property : LAYER_PROPERTIES)
            made.push_back(property.key);
        return made;
    }();
    return names;
}

} // namespace tavmere
