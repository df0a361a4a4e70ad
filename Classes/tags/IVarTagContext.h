// What the "var" tag sees of the engine besides its one object for telling mistakes: the variables, the engine's
// random source, and what the engine-state, screen and font queries read.
#pragma once

#include "engine/ITagMistakes.h"
#include "engine/TagFamily.h"

namespace tavmere
{

class CTavmereVariables;
struct CVarSources;

class IVarTagContext : public CTagFamilyContext
{
public:
    explicit IVarTagContext(ITagMistakes &mistakes) : m_mistakes(mistakes) {}

    ITagMistakes &GetMistakes() const { return m_mistakes; }

    // The variables: a load replaces the engine's, so they are asked for at each tag.
    virtual CTavmereVariables &GetVariables() = 0;
    // The next number of the engine's random source, 0 to 65535.
    virtual int GetRandom() = 0;
    // What the engine-state, screen and font queries read, from the parts of the engine attached now; gathered
    // only for a query that reads it.
    virtual void CollectSources(CVarSources &sources) = 0;

private:
    ITagMistakes &m_mistakes;
};

} // namespace tavmere
