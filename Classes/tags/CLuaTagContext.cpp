// The Lua tags' context on a running engine (the engine side of the family): its calls into Lua and the places its
// lines name (written as the engine's log writes them).
#include "engine/CEngineLog.h"
#include "engine/CEngineLuaCalls.h"
#include "engine/CEngineServices.h"
#include "tags/CLuaTags.h"

namespace tavmere
{

namespace
{

class CEngineLuaTagContext : public ILuaTagContext
{
public:
    explicit CEngineLuaTagContext(const CEngineServices &services)
        : ILuaTagContext(services.mistakes), m_luaCalls(services.luaCalls), m_log(services.log)
    {}

    std::string Where(const CPlace &place) const override { return m_log.MistakeAt(TRACE, place).Where(); }
    bool CallFunction(const std::string &name, const CScriptBlock::AttributeMap &parameters, const CPlace &place,
                      const std::string &where, const std::string &description) override
    {
        return m_luaCalls.CallForTag(name, parameters, place, where, description);
    }

private:
    CEngineLuaCalls &m_luaCalls;
    const CEngineLog &m_log;
};

} // namespace

std::unique_ptr<CTagFamilyContext> CLuaTags::NewContext(const CEngineServices &services)
{
    return std::make_unique<CEngineLuaTagContext>(services);
}

} // namespace tavmere
