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

int PercentToFixed(int percent)
{
    // The two halves keep the product inside 32 bits for every percent the int range holds.
    const int64_t whole = static_cast<int64_t>(percent / 100) * 65536;
    const int64_t part = static_cast<int64_t>(percent % 100) * 65536 / 100;
    return ClampToInt(whole + part);
}

int FixedToPercent(int fixed)
{
    return static_cast<int>(static_cast<int64_t>(fixed) * 100 / 65536);
}

bool ParseLayerMode(const std::string &text, int &mode)
{
    static const int kModes[] = {IDisplayObject::NORMAL, IDisplayObject::ADD, IDisplayObject::MULTIPLY,
                                 IDisplayObject::SCREEN};
    for (int candidate : kModes)
    {
        if (text == LayerModeName(candidate))
        {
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
    return DecimalToInt(text);
}

void ApplyLayerProperties(const std::shared_ptr<IDisplayObject> &object,
                          const std::map<std::string, std::string> &attributes)
{
    if (!object)
        return;
    IDisplayObject &o = *object;
    auto find = [&](const char *key) -> const std::string * {
        auto it = attributes.find(key);
        return it != attributes.end() ? &it->second : nullptr;
    };
    auto flag = [](const std::string &value) { return value != "0"; };

    if (const std::string *v = find("left"))
        o.SetLeft(ParseAttributeInt(*v));
    if (const std::string *v = find("top"))
        o.SetTop(ParseAttributeInt(*v));
    if (const std::string *v = find("alpha"))
        o.SetAlpha(ParseAttributeInt(*v));
    if (const std::string *v = find("anchorx"))
        o.SetAnchorX(ParseAttributeInt(*v));
    if (const std::string *v = find("anchory"))
        o.SetAnchorY(ParseAttributeInt(*v));
    if (const std::string *v = find("rotate"))
        o.SetRotate(ParseAttributeInt(*v));
    if (const std::string *v = find("xscale"))
        o.SetXScale(PercentToFixed(ParseAttributeInt(*v)));
    if (const std::string *v = find("yscale"))
        o.SetYScale(PercentToFixed(ParseAttributeInt(*v)));
    if (const std::string *v = find("reversex"))
        o.SetReverseX(flag(*v));
    if (const std::string *v = find("reversey"))
        o.SetReverseY(flag(*v));
    if (const std::string *v = find("visible"))
        o.SetVisible(flag(*v));
    if (const std::string *v = find("clip"))
    {
        std::vector<std::string> parts;
        SplitTokens(v->c_str(), parts, ",");
        if (parts.size() == 4)
            o.SetClip(CRect(ParseAttributeInt(parts[0]), ParseAttributeInt(parts[1]), ParseAttributeInt(parts[2]),
                            ParseAttributeInt(parts[3]), true));
    }
    int mode = 0;
    if (const std::string *v = find("layermode"); v && ParseLayerMode(*v, mode))
        o.SetLayerMode(static_cast<IDisplayObject::LAYER_MODE>(mode));
}

const std::vector<std::string> &LayerPropertyNames()
{
    static const std::vector<std::string> names = {"left",    "top",    "alpha",    "anchorx",  "anchory",
                                                   "rotate",  "xscale", "yscale",   "reversex", "reversey",
                                                   "visible", "clip",   "layermode"};
    return names;
}

} // namespace tavmere
