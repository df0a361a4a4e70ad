// What the "var" tag sees of the engine besides its one object for telling mistakes: the variables, and the engine's
// own operations (IEngineCalls) for its random source and what the engine-state, screen and font queries read.
#pragma once

#include "engine/IEngineCalls.h"
#include "engine/ITagMistakes.h"
#include "engine/TagFamily.h"

#include <memory>

namespace tavmere
{

class CTavmereVariables;
struct CVarSources;

class IVarTagContext : public CTagFamilyContext
{
public:
    // The objects live as long as the context; the variables are reached through the engine's pointer to them, which
    // a load replaces, so that each tag writes to those of its moment.
    IVarTagContext(ITagMistakes &mistakes, const std::shared_ptr<CTavmereVariables> &variables, IEngineCalls &engine)
        : m_mistakes(mistakes), m_variables(variables), m_engine(engine)
    {}

    ITagMistakes &GetMistakes() const { return m_mistakes; }
    CTavmereVariables &GetVariables() const { return *m_variables; }
    // The next number of the engine's random source, 0 to 65535.
    int GetRandom() const { return m_engine.GetRandom(); }
    // What the engine-state, screen and font queries read, from the parts of the engine attached now; gathered
    // only for a query that reads it.
    void CollectSources(CVarSources &sources) const { m_engine.CollectVarSources(sources); }

private:
    ITagMistakes &m_mistakes;
    const std::shared_ptr<CTavmereVariables> &m_variables;
    IEngineCalls &m_engine;
};

} // namespace tavmere
