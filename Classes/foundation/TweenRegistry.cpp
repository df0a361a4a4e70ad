// The process-wide tween registry.
#include "foundation/TweenRegistry.h"

#include "foundation/CTweenRegistry.h"

namespace tavmere
{

namespace
{

CTweenRegistry &Registry()
{
    // A function-local static is built on first use, so the registry exists whenever any wrapper
    // is first called, whatever the order of static initialization across files.
    static CTweenRegistry registry;
    return registry;
}

} // namespace

int TweenRegistryAdd(ITween *tween)
{
    // Every wrapper below forwards to this same single instance.
    return Registry().Add(tween);
}

bool TweenRegistryExists(int handle)
{
    return Registry().Exists(handle);
}

bool TweenRegistryIsEmpty()
{
    return Registry().IsEmpty();
}

ITween *TweenRegistryFind(int handle)
{
    return Registry().Find(handle);
}

void TweenRegistryCancel(int handle)
{
    Registry().Cancel(handle);
}

void TweenRegistryFinish(int handle)
{
    Registry().Finish(handle);
}

void TweenRegistryUpdate(unsigned int now)
{
    Registry().Update(now);
}

void TweenRegistryClear()
{
    Registry().Clear();
}

} // namespace tavmere
