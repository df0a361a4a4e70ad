// Weakly held tween targets: the display-property setters of the tween tags.
#include "engine/TweenTargets.h"

#include "graphics/IDisplayObject.h"

namespace tavmere
{

// Only the six names the tween tags use get a setter: any other name, including one in another
// letter case or an empty one, leaves the property null and yields an empty setter.
TTween<int>::Setter WeakPropertySetter(const std::shared_ptr<IDisplayObject> &target, const std::string &param)
{
    using Property = void (IDisplayObject::*)(int);
    const Property property = param == "left"     ? &IDisplayObject::SetLeft
                              : param == "top"    ? &IDisplayObject::SetTop
                              : param == "alpha"  ? &IDisplayObject::SetAlpha
                              : param == "xscale" ? &IDisplayObject::SetXScale
                              : param == "yscale" ? &IDisplayObject::SetYScale
                              : param == "rotate" ? &IDisplayObject::SetRotate
                                                  : nullptr;
    if (property == nullptr || !target)
    {
        return TTween<int>::Setter();
    }
    // The member pointer is copied into the lambda, and WeakSetter holds the target weakly, so
    // each write goes through only while the display object still lives.
    return WeakSetter(target, [property](IDisplayObject &object, int value) { (object.*property)(value); });
}

} // namespace tavmere
