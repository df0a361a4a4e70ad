// The per-frame TCP server.
#include "net/CServerSocket.h"

#include "net/CActor.h"
#include "net/CActorFactory.h"
#include "platform/Clock.h"

namespace tavmere
{

CServerSocket::CServerSocket(std::shared_ptr<CActorFactory> factory, uint16_t port)
    : m_factory(std::move(factory)), m_port(port)
{
    m_pollEntries.reserve(kMaxActors + 1);
    m_polledActors.reserve(kMaxActors);
}

CServerSocket::~CServerSocket()
{
    CloseAll();
}

void CServerSocket::CloseAll()
{
    if (m_listener != platform::INVALID_SOCKET_HANDLE)
    {
        platform::ShutdownAndClose(m_listener);
        m_listener = platform::INVALID_SOCKET_HANDLE;
    }
    m_actors.clear();
}

uint16_t CServerSocket::GetListeningPort() const
{
    return m_listener != platform::INVALID_SOCKET_HANDLE ? platform::GetBoundPort(m_listener) : 0;
}

bool CServerSocket::Fail(int code, int systemError)
{
    m_errorCode = code;
    m_systemError = systemError;
    CloseAll();
    return true;
}

bool CServerSocket::StartListening()
{
    m_listener = platform::CreateStreamSocket(platform::SOCKET_FAMILY_IPV4);
    if (m_listener == platform::INVALID_SOCKET_HANDLE)
    {
        return !Fail(ERROR_SOCKET, platform::GetLastSocketError());
    }
    platform::SetNonBlocking(m_listener, true);
    platform::SetLingerOff(m_listener);
    platform::SetReuseAddress(m_listener);
    platform::SetNoDelay(m_listener);
    int error = platform::BindLoopback(m_listener, m_port);
    if (error != 0)
    {
        return !Fail(ERROR_BIND, error);
    }
    error = platform::Listen(m_listener, 128);
    if (error != 0)
    {
        return !Fail(ERROR_LISTEN, error);
    }
    return true;
}

void CServerSocket::DeleteActors(const std::vector<platform::SocketHandle> &sockets)
{
    for (platform::SocketHandle socket : sockets)
    {
        m_actors.erase(socket);
        m_liveness.erase(socket);
    }
}

template <typename Call> bool CServerSocket::WithAllowance(CActor &actor, Call call)
{
    actor.SetRequestAllowance(m_requestsLeft);
    const bool close = call();
    m_requestsLeft = actor.GetRequestAllowance();
    actor.SetRequestAllowance(0);
    return close;
}

bool CServerSocket::IsIdle(platform::SocketHandle socket, const CActor &actor, uint32_t now)
{
    CLiveness &liveness = m_liveness[socket];
    if (actor.GetProgress() != liveness.progress)
    {
        liveness.progress = actor.GetProgress();
        liveness.since = now;
        return false;
    }
    return now - liveness.since > m_idleTimeoutMs;
}

bool CServerSocket::Update()
{
    if (m_listener == platform::INVALID_SOCKET_HANDLE && !StartListening())
    {
        return true;
    }

    m_pollEntries.clear();
    m_polledActors.clear();
    m_closed.clear();
    m_requestsLeft = kMaxRequestsPerUpdate;
    const uint32_t now = platform::GetMilliseconds();
    platform::PollEntry listener;
    listener.socket = m_listener;
    listener.events = m_actors.size() < kMaxActors ? platform::POLL_READABLE : 0;
    m_pollEntries.push_back(listener);
    for (auto &entry : m_actors)
    {
        CActor *actor = entry.second.get();
        if (actor->IsFinished() || actor->GetSocket() == platform::INVALID_SOCKET_HANDLE ||
            (actor->IsClosingAfterSending() && !actor->HasPendingSend()) || IsIdle(entry.first, *actor, now))
        {
            actor->Close();
            m_closed.push_back(entry.first);
            continue;
        }
        platform::PollEntry watched;
        watched.socket = entry.first;
        // Held requests come first; the socket is read again once they are answered.
        if (actor->GetPendingSendBytes() < kMaxPendingReplyBytes && !actor->HasHeldInput())
        {
            watched.events |= platform::POLL_READABLE;
        }
        if (actor->HasPendingSend())
        {
            watched.events |= platform::POLL_WRITABLE;
        }
        m_pollEntries.push_back(watched);
        m_polledActors.push_back(actor);
    }
    // Closed actors go before accepting: the system may hand their socket numbers to new connections.
    DeleteActors(m_closed);
    m_closed.clear();

    // Requests held back by an earlier Update are answered before anything new is read.
    for (size_t k = 0; k < m_polledActors.size() && m_requestsLeft != 0; ++k)
    {
        CActor *actor = m_polledActors[k];
        if (actor->HasHeldInput() && actor->GetPendingSendBytes() < kMaxPendingReplyBytes &&
            WithAllowance(*actor, [actor]() { return actor->ResumeHeldInput(); }))
        {
            actor->Close();
        }
    }

    const int ready = platform::Poll(m_pollEntries, 0);
    if (ready < 0)
    {
        return Fail(ERROR_POLL, platform::GetLastSocketError());
    }
    if (ready == 0)
    {
        return true;
    }

    if ((m_pollEntries[0].happened & platform::POLL_READABLE) != 0)
    {
        std::string peer;
        const platform::SocketHandle accepted = platform::Accept(m_listener, peer);
        if (accepted == platform::INVALID_SOCKET_HANDLE)
        {
            // A connection reset before it was taken concerns that connection only; the others stay.
            const int error = platform::GetLastSocketError();
            if (!platform::IsTransientAcceptError(error))
            {
                return Fail(ERROR_ACCEPT, error);
            }
        }
        else
        {
            platform::SetNoDelay(accepted);
            CActor *actor = m_factory ? m_factory->Create(accepted, peer) : nullptr;
            if (actor == nullptr)
            {
                platform::ShutdownAndClose(accepted);
            }
            else
            {
                m_actors[accepted].reset(actor);
                m_liveness[accepted] = CLiveness{actor->GetProgress(), now};
            }
        }
    }

    for (size_t k = 0; k < m_polledActors.size(); ++k)
    {
        platform::PollEntry &entry = m_pollEntries[k + 1];
        CActor *actor = m_polledActors[k];
        if ((entry.events & platform::POLL_READABLE) == 0 ||
            (entry.happened & (platform::POLL_READABLE | platform::POLL_ERROR)) == 0)
        {
            continue;
        }
        // A reply queued by this read goes out at once rather than a frame later.
        if (WithAllowance(*actor, [actor]() { return actor->Receive(); }) ||
            (actor->HasPendingSend() && actor->SendQueued()))
        {
            m_closed.push_back(entry.socket);
            entry.happened = 0;
        }
    }
    DeleteActors(m_closed);
    m_closed.clear();

    for (size_t k = 0; k < m_polledActors.size(); ++k)
    {
        platform::PollEntry &entry = m_pollEntries[k + 1];
        if ((entry.happened & (platform::POLL_WRITABLE | platform::POLL_ERROR)) == 0 ||
            (entry.events & platform::POLL_WRITABLE) == 0)
        {
            continue;
        }
        CActor *actor = m_polledActors[k];
        if (actor->HasPendingSend() && actor->SendQueued())
        {
            m_closed.push_back(entry.socket);
        }
    }
    DeleteActors(m_closed);
    m_closed.clear();
    return false;
}

} // namespace tavmere
