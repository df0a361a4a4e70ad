// TCP sockets over POSIX.
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace tavmere
{
namespace platform
{

// Resolved addresses are copied into SocketAddress::bytes, so the buffer must be at least as large
// as any address the system can produce.
static_assert(sizeof(SocketAddress::bytes) >= sizeof(sockaddr_storage), "room for any socket address");
// Callers make IPv4 sockets by passing SOCKET_FAMILY_IPV4 straight to CreateStreamSocket, so it
// has to equal the system's AF_INET.
static_assert(SOCKET_FAMILY_IPV4 == AF_INET, "the IPv4 family number");

namespace
{

// Shared body of ResolveHost and ResolveNumericHost. extraFlags adds AI_NUMERICHOST for the
// numeric form. It returns 0 with out filled, or an EAI_ code or errno with out left empty.
int Resolve(const std::string &host, uint16_t port, std::vector<SocketAddress> &out, int extraFlags)
{
    out.clear();
    // An empty host is turned away before getaddrinfo is called and is reported as a name that
    // resolves to nothing.
    if (host.empty())
    {
        return EAI_NONAME;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // The service is always the decimal text of the port, so AI_NUMERICSERV keeps the resolver
    // from searching for a service name. For example, port 80 is passed as "80".
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG | extraFlags;
    const std::string service = std::to_string(port);
    addrinfo *list = nullptr;
    int result = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (result == EAI_NONAME || result == EAI_ADDRFAMILY)
    {
        // With no configured address of a family (a machine with loopback only), AI_ADDRCONFIG hides the
        // loopback addresses too: ask once more without it.
        hints.ai_flags = AI_NUMERICSERV | extraFlags;
        result = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    }
    if (result != 0)
    {
        // EAI_SYSTEM means the real cause is in errno. Returning errno lets callers keep it beside
        // their other socket errors.
        return result == EAI_SYSTEM ? errno : result;
    }
    for (const addrinfo *entry = list; entry != nullptr; entry = entry->ai_next)
    {
        // Only IPv4 and IPv6 entries that fit the fixed buffer are kept. When every entry is
        // skipped, the lookup reports EAI_NONAME rather than success with no addresses.
        if ((entry->ai_family != AF_INET && entry->ai_family != AF_INET6) ||
            entry->ai_addrlen > sizeof(SocketAddress::bytes))
        {
            continue;
        }
        SocketAddress address;
        std::memcpy(address.bytes, entry->ai_addr, entry->ai_addrlen);
        address.length = static_cast<uint32_t>(entry->ai_addrlen);
        address.family = entry->ai_family;
        out.push_back(address);
    }
    freeaddrinfo(list);
    return out.empty() ? EAI_NONAME : 0;
}

} // namespace

int ResolveHost(const std::string &host, uint16_t port, std::vector<SocketAddress> &out)
{
    return Resolve(host, port, out, 0);
}

int ResolveNumericHost(const std::string &host, uint16_t port, std::vector<SocketAddress> &out)
{
    return Resolve(host, port, out, AI_NUMERICHOST);
}

namespace
{

// The resolver is atomic so a test can swap it while lookups start on other threads. Each
// CHostLookup reads it once, when it is constructed.
std::atomic<ResolveFunction> g_resolve{&ResolveHost};

} // namespace

ResolveFunction SetResolveFunction(ResolveFunction resolve)
{
    // Null is mapped back to ResolveHost, so g_resolve never holds null and a lookup thread never
    // calls through a null pointer.
    return g_resolve.exchange(resolve != nullptr ? resolve : &ResolveHost);
}

// State shared by a CHostLookup and its thread. The mutex guards every field, and done is set
// under the same lock as the results, so Poll never sees done without them.
struct CHostLookup::CState
{
    std::mutex mutex;
    bool done = false;
    int result = 0;
    std::vector<SocketAddress> addresses;
};

CHostLookup::CHostLookup(const std::string &host, uint16_t port) : m_state(std::make_shared<CState>())
{
    // The resolver is read before the thread starts, so a later SetResolveFunction does not change
    // a lookup already under way.
    const ResolveFunction resolve = g_resolve.load();
    try
    {
        // The thread holds the state, so a lookup dropped before it ends writes into nothing that is gone.
        std::thread([state = m_state, host, port, resolve]() {
            std::vector<SocketAddress> addresses;
            const int result = resolve(host, port, addresses);
            const std::lock_guard<std::mutex> lock(state->mutex);
            state->result = result;
            state->addresses = std::move(addresses);
            state->done = true;
        }).detach();
    }
    catch (const std::system_error &error)
    {
        // No thread to be had: the lookup fails as a system error, as the resolver's own would.
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        // std::thread throws system_error when no thread can start. A zero code becomes EAGAIN, so
        // a finished lookup with no thread never reads as success.
        m_state->result = error.code().value() != 0 ? error.code().value() : EAGAIN;
        m_state->done = true;
    }
}

CHostLookup::~CHostLookup() = default;

bool CHostLookup::Poll(int &result, std::vector<SocketAddress> &out)
{
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    if (!m_state->done)
    {
        return false;
    }
    result = m_state->result;
    // The addresses are moved out, so a second Poll after the lookup has ended returns the same
    // result with an empty list.
    out = std::move(m_state->addresses);
    return true;
}

int GetLastSocketError()
{
    return errno;
}

bool IsWouldBlock(int error)
{
    // EINPROGRESS and EINTR count as would-block, so a connection still being made and an
    // interrupted call are both retried rather than treated as failures.
    return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS || error == EINTR;
}

SocketHandle CreateStreamSocket(int family)
{
    // Setting close-on-exec at creation leaves no gap in which a child process started in between
    // could inherit the descriptor.
    return socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

bool SetNonBlocking(SocketHandle socket, bool nonBlocking)
{
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0)
    {
        return false;
    }
    const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    // The second fcntl is skipped when the flag already has the wanted value; that no-op still
    // returns true.
    return wanted == flags || fcntl(socket, F_SETFL, wanted) == 0;
}

void SetNoDelay(SocketHandle socket)
{
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

void SetLingerOff(SocketHandle socket)
{
    linger value{};
    // A zero-initialised linger has l_onoff 0, which turns lingering off.
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &value, sizeof(value));
}

void SetReuseAddress(SocketHandle socket)
{
    const int on = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
}

int Connect(SocketHandle socket, const SocketAddress &address, bool *inProgress)
{
    if (inProgress != nullptr)
    {
        *inProgress = false;
    }
    // A non-blocking connect normally fails here with EINPROGRESS. The outcome is learned later by
    // polling for writable and then calling GetPendingError.
    if (connect(socket, reinterpret_cast<const sockaddr *>(address.bytes), address.length) == 0)
    {
        return 0;
    }
    const int error = errno;
    // After EINTR the connection still goes on in the background, so it is reported just like
    // EINPROGRESS.
    if (error == EINPROGRESS || error == EINTR)
    {
        if (inProgress != nullptr)
        {
            *inProgress = true;
        }
        return 0;
    }
    return error;
}

int GetPendingError(SocketHandle socket)
{
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
    {
        return errno;
    }
    return error;
}

long SendBytes(SocketHandle socket, const void *data, size_t length)
{
    return static_cast<long>(send(socket, data, length, MSG_NOSIGNAL));
}

long ReceiveBytes(SocketHandle socket, void *buffer, size_t length)
{
    return static_cast<long>(recv(socket, buffer, length, 0));
}

long GetBytesWaiting(SocketHandle socket)
{
    int count = 0;
    // FIONREAD fills an int, which is widened to long; -1 means the ioctl itself failed.
    return ioctl(socket, FIONREAD, &count) == 0 ? count : -1;
}

void ShutdownAndClose(SocketHandle socket)
{
    if (socket == INVALID_SOCKET_HANDLE)
    {
        return;
    }
    // shutdown ends both directions of the connection even if another descriptor still refers to
    // the socket; close alone would not.
    shutdown(socket, SHUT_RDWR);
    close(socket);
}

int BindLoopback(SocketHandle socket, uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which GetBoundPort then reports.
    return bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0 ? 0 : errno;
}

int Listen(SocketHandle socket, int backlog)
{
    return listen(socket, backlog) == 0 ? 0 : errno;
}

uint16_t GetBoundPort(SocketHandle socket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
    {
        return 0;
    }
    if (address.ss_family == AF_INET)
    {
        return ntohs(reinterpret_cast<const sockaddr_in *>(&address)->sin_port);
    }
    if (address.ss_family == AF_INET6)
    {
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_port);
    }
    // Families other than IPv4 and IPv6 give 0, the same as a failed getsockname.
    return 0;
}

SocketHandle Accept(SocketHandle listener, std::string &peerAddress)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    const SocketHandle accepted =
        accept4(listener, reinterpret_cast<sockaddr *>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (accepted < 0)
    {
        return INVALID_SOCKET_HANDLE;
    }
    // For a peer that is neither IPv4 nor IPv6, text stays zero-filled and peerAddress becomes an
    // empty string.
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
    {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(&address)->sin_addr, text, sizeof(text));
    }
    else if (address.ss_family == AF_INET6)
    {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_addr, text, sizeof(text));
    }
    peerAddress = text;
    return accepted;
}

bool IsTransientAcceptError(int error)
{
    // These errors concern only the connection that was being taken, so the caller keeps the
    // listener and tries again on a later poll.
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ECONNABORTED || error == EPROTO ||
           error == ENETDOWN || error == ENOPROTOOPT || error == EHOSTDOWN || error == ENONET ||
           error == EHOSTUNREACH || error == EOPNOTSUPP || error == ENETUNREACH;
}

namespace
{

// Only the readable and writable bits are requested. poll reports errors and hang-ups without
// being asked, and FromPollEvents turns them into POLL_ERROR.
short ToPollEvents(short events)
{
    short result = 0;
    if ((events & POLL_READABLE) != 0)
    {
        result |= POLLIN;
    }
    if ((events & POLL_WRITABLE) != 0)
    {
        result |= POLLOUT;
    }
    return result;
}

short FromPollEvents(short revents)
{
    short result = 0;
    if ((revents & POLLIN) != 0)
    {
        result |= POLL_READABLE;
    }
    if ((revents & POLLOUT) != 0)
    {
        result |= POLL_WRITABLE;
    }
    // POLLNVAL, an invalid descriptor, is folded into POLL_ERROR as well.
    if ((revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
    {
        result |= POLL_ERROR;
    }
    return result;
}

} // namespace

int Poll(std::vector<PollEntry> &entries, int timeoutMilliseconds)
{
    // A small fixed array covers the server's usual watch list without a heap allocation per frame.
    constexpr size_t kOnStack = 80;
    // fds points at the stack array for up to 80 entries and at onHeap beyond that. For example,
    // 81 entries resize onHeap to 81 and use it.
    pollfd onStack[kOnStack];
    std::vector<pollfd> onHeap;
    pollfd *fds = onStack;
    if (entries.size() > kOnStack)
    {
        onHeap.resize(entries.size());
        fds = onHeap.data();
    }
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // poll ignores a negative descriptor, so an entry holding INVALID_SOCKET_HANDLE comes back
        // with happened set to 0.
        fds[i].fd = entries[i].socket;
        fds[i].events = ToPollEvents(entries[i].events);
        fds[i].revents = 0;
    }
    const int result = poll(fds, static_cast<nfds_t>(entries.size()), timeoutMilliseconds);
    if (result < 0)
    {
        return errno == EINTR ? 0 : -1;
    }
    for (size_t i = 0; i < entries.size(); ++i)
    {
        entries[i].happened = FromPollEvents(fds[i].revents);
    }
    return result;
}

int PollOne(SocketHandle socket, short events, int timeoutMilliseconds)
{
    pollfd fd{};
    fd.fd = socket;
    fd.events = ToPollEvents(events);
    const int result = poll(&fd, 1, timeoutMilliseconds);
    if (result < 0)
    {
        return errno == EINTR ? 0 : -1;
    }
    // The result is the entry's POLL_EVENT bits, which are never negative, so 0 means a time-out
    // or an interrupted poll and -1 stays distinct as the error value.
    return FromPollEvents(fd.revents);
}

} // namespace platform
} // namespace tavmere
