// The Lua tags' context on a running engine (the engine side of the family): its calls into Lua and the places its
// lines name.
#include "engine/CTavmere.h"
#include "tags/CLuaTags.h"

namespace tavmere
{

namespace
{

class CEngineLuaTagContext : public ILuaTagContext
{
public:
    CEngineLuaTagContext(CTavmere &engine, ITagMistakes &mistakes) : ILuaTagContext(mistakes), m_engine(engine) {}

    std::string Where(const CPlace &place) const override { return m_engine.GetLog().MistakeAt(TRACE, place).Where(); }
    bool CallFunction(const std::string &name, const CScriptBlock::AttributeMap &parameters, const CPlace &place,
                      const std::string &where, const std::string &description) override
    {
        return m_engine.GetLuaCalls().CallForTag(name, parameters, place, where, description);
    }

private:
    CTavmere &m_engine;
};

} // namespace

std::unique_ptr<CTagFamilyContext> CLuaTags::NewContext(CTavmere &engine, ITagMistakes &mistakes)
{
    return std::make_unique<CEngineLuaTagContext>(engine, mistakes);
}

} // namespace tavmere
