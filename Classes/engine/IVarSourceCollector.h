// Who gathers what the "var" tag's engine-state, screen and font queries read: the engine, from the parts of it
// attached at the time of the query (a test's engine adds sources of its own).
#pragma once

namespace tavmere
{

struct CVarSources;

class IVarSourceCollector
{
public:
    virtual void CollectVarSources(CVarSources &sources) = 0;

protected:
    ~IVarSourceCollector() = default;
};

} // namespace tavmere
