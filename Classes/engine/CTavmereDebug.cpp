// The engine's side of the debugging channels (CEngineDebugChannels): the debug server with its actors on this
// engine's caret, call stack, scenarios, variables, Lua and character set.
#include "engine/CTavmere.h"

#include "engine/CDebugActor.h"
#include "net/CServerSocket.h"

namespace tavmere
{

namespace
{

// A socket on the port, whose actors the factory makes; the factory stays as long as the socket.
class CEngineDebugServer : public IDebugServer
{
public:
    explicit CEngineDebugServer(CTavmere &engine) : m_engine(engine) {}

    void Open(int port) override
    {
        m_actorFactory = std::make_shared<CDebugActorFactory>(CDebugActorSources::OfEngine(m_engine));
        m_server = std::make_shared<CServerSocket>(m_actorFactory, static_cast<uint16_t>(port));
    }
    void Close() override
    {
        m_server.reset();
        m_actorFactory.reset();
    }
    void Step() override
    {
        if (m_server != nullptr)
        {
            m_server->Update();
        }
    }

private:
    CTavmere &m_engine;
    std::shared_ptr<CActorFactory> m_actorFactory;
    std::shared_ptr<CServerSocket> m_server;
};

} // namespace

CDebugActorSources CDebugActorSources::OfEngine(CTavmere &engine)
{
    return {.caret = engine.GetCaret(),
            .callStack = engine.GetCallStack(),
            .scenarios = engine.GetServices().scenarioStore,
            .variables = engine.GetServices().variables,
            .lua = engine.GetLua(),
            .charset = engine.GetCharset()};
}

std::unique_ptr<IDebugServer> CEngineDebugChannels::NewEngineServer(CTavmere &engine)
{
    return std::make_unique<CEngineDebugServer>(engine);
}

} // namespace tavmere
