// The engine's side of the debugging channels (CEngineDebugChannels): the debugger channel opened in debug mode 2
// and sent the log text each frame, and the debug server with its actors on this engine's caret, call stack,
// scenarios, variables, Lua and character set.
#include "engine/CTavmere.h"

#include "engine/CDebugActor.h"

namespace tavmere
{

namespace
{

class CEngineDebugActorHost : public IDebugActorHost
{
public:
    explicit CEngineDebugActorHost(const CTavmere &engine) : m_engine(engine) {}
    int GetCharset() const override { return m_engine.GetCharset(); }

private:
    const CTavmere &m_engine;
};

} // namespace

CDebugActorSources CDebugActorSources::OfEngine(CTavmere &engine)
{
    return {engine.GetCaret(),
            engine.GetCallStack(),
            engine.GetServices().scenarioStore,
            engine.GetServices().variables,
            engine.GetLua(),
            std::make_shared<CEngineDebugActorHost>(engine)};
}

void CTavmere::OpenDebugger(const std::string &channel)
{
    if (m_log.GetDebugMode() == 2)
    {
        m_debugChannels.OpenDebugger(channel);
    }
}

void CTavmere::ServeDebugger()
{
    m_debugChannels.SendToDebugger(m_log.GetDebuggerText());
}

void CTavmere::OpenDebugServer(int port)
{
    m_debugChannels.OpenServer(port, std::make_shared<CDebugActorFactory>(CDebugActorSources::OfEngine(*this)));
}

void CTavmere::CloseDebugServer()
{
    m_debugChannels.CloseServer();
}

void CTavmere::StepDebugServer()
{
    m_debugChannels.StepServer();
}

} // namespace tavmere
