// Tween setters that hold their target weakly. A tween lives in the process-wide registry (or in a pending chain)
// and may outlast the layer or message layer it animates: the layer is deleted, flipped away, replaced by its copy
// when a message layer moves into or out of the layer tree, or the whole tree is replaced by a reboot. Such a
// setter writes while the target lives and skips its writes once it is gone, so a tween never writes into a
// freed object. The tween itself runs on to its end, so its completion callback (and a wait on it) still comes.
#pragma once

#include "foundation/TTween.h"

#include <memory>
#include <string>

namespace tavmere
{

class IDisplayObject;

// The setter of a display property as the tween tags name it: "left", "top", "alpha", "xscale", "yscale" or
// "rotate" (the scales in 16.16 fixed point). Empty for any other name, and for an empty target. A tag handler
// builds its tween on it, for a layer node or a message layer alike:
//   TTween<int>::Setter setter = WeakPropertySetter(node, param);   // node: shared_ptr<CTavmereLayer>
//   if (!setter) return;                                            // not a property a tween animates
//   auto *tween = new TTween<int>(setter, from, to, duration, delay);
TTween<int>::Setter WeakPropertySetter(const std::shared_ptr<IDisplayObject> &target, const std::string &param);

// Any other setter on a target held weakly: set(target, value) runs while the target lives.
template <class T, class Set> TTween<int>::Setter WeakSetter(const std::shared_ptr<T> &target, Set set)
{
    return [weak = std::weak_ptr<T>(target), set](int value) {
        if (const std::shared_ptr<T> alive = weak.lock())
        {
            set(*alive, value);
        }
    };
}

} // namespace tavmere
