// TCP sockets for the HTTP client and the debug server: non-blocking POSIX sockets polled with a zero
// time-out, never raising SIGPIPE. Errors are errno numbers, kept by the callers next to their own codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{
namespace platform
{

using SocketHandle = int;
constexpr SocketHandle INVALID_SOCKET_HANDLE = -1;
// AF_INET, for callers that make IPv4 sockets without the system's headers.
constexpr int SOCKET_FAMILY_IPV4 = 2;

// One resolved address (IPv4 or IPv6) with its port, as the system's socket calls take it.
struct SocketAddress
{
    alignas(8) unsigned char bytes[128];
    uint32_t length = 0;
    int family = 0;
};

// Resolves a host (a dotted IPv4 address, an IPv6 address or a name) for a TCP connection to the port, in the
// resolver's order of preference. 0 on success; otherwise the resolver's error (a negative EAI_ number, or
// errno when the resolver reports a system error) and out empty. Resolving a name may wait on the network.
int ResolveHost(const std::string &host, uint16_t port, std::vector<SocketAddress> &out);

// ResolveHost for an address written as numbers only (IPv4 or IPv6), which never asks the network: 0 on success,
// else an EAI_ number (the host is a name, or no address).
int ResolveNumericHost(const std::string &host, uint16_t port, std::vector<SocketAddress> &out);

// The resolver CHostLookup calls: ResolveHost unless replaced. Replacing it (tests stand in a resolver that is slow
// or fails at will) returns the one it replaces; null puts ResolveHost back.
using ResolveFunction = int (*)(const std::string &host, uint16_t port, std::vector<SocketAddress> &out);
ResolveFunction SetResolveFunction(ResolveFunction resolve);

// One host lookup on a thread of its own, so that a resolver that waits on the network never holds the frame;
// the caller polls it once a frame. Dropping an unfinished lookup does not wait for it: its thread ends on its
// own and its result is thrown away.
class CHostLookup
{
public:
    CHostLookup(const std::string &host, uint16_t port);
    ~CHostLookup();
    CHostLookup(const CHostLookup &) = delete;
    CHostLookup &operator=(const CHostLookup &) = delete;

    // True once the lookup has ended, with ResolveHost's result and the addresses moved out.
    bool Poll(int &result, std::vector<SocketAddress> &out);

private:
    struct CState;
    std::shared_ptr<CState> m_state;
};

// The errno of the last failed socket call.
int GetLastSocketError();
// The call would have blocked (or a connection is still being made).
bool IsWouldBlock(int error);

// A new TCP socket of the address family, closed on exec; INVALID_SOCKET_HANDLE on failure.
SocketHandle CreateStreamSocket(int family);
bool SetNonBlocking(SocketHandle socket, bool nonBlocking);
// Nagle off, so small requests and replies leave at once.
void SetNoDelay(SocketHandle socket);
// SO_LINGER off: closing hands unsent data to the system and returns at once.
void SetLingerOff(SocketHandle socket);
void SetReuseAddress(SocketHandle socket);

// Starts a connection. 0 when connected or in progress on a non-blocking socket (EINPROGRESS is reported
// as 0 with *inProgress set), else errno.
int Connect(SocketHandle socket, const SocketAddress &address, bool *inProgress);
// The socket's pending error (SO_ERROR), which also clears it; errno when it cannot be read.
int GetPendingError(SocketHandle socket);

// send with MSG_NOSIGNAL: a peer that went away gives EPIPE instead of killing the process.
// The byte count, or -1 with the error in GetLastSocketError.
long SendBytes(SocketHandle socket, const void *data, size_t length);
// recv: the byte count, 0 when the peer closed, -1 on error.
long ReceiveBytes(SocketHandle socket, void *buffer, size_t length);
// The bytes that have arrived and wait to be read (FIONREAD); -1 on error.
long GetBytesWaiting(SocketHandle socket);

// shutdown of both directions, then close.
void ShutdownAndClose(SocketHandle socket);

// Binds to 127.0.0.1 only: the engine's servers are for this machine. 0 or errno.
int BindLoopback(SocketHandle socket, uint16_t port);
int Listen(SocketHandle socket, int backlog);
// The local port a socket is bound to (0 when unknown); tells which port the system chose for port 0.
uint16_t GetBoundPort(SocketHandle socket);
// Accepts one waiting connection, made non-blocking and closed on exec, and gives the peer's address as
// text. INVALID_SOCKET_HANDLE on failure (errno in GetLastSocketError).
SocketHandle Accept(SocketHandle listener, std::string &peerAddress);
// Errors of accept that concern only the connection being accepted (it was reset before it was taken):
// the listener itself is fine.
bool IsTransientAcceptError(int error);

// Polling. Each entry names a socket and the events of interest; Poll fills in what happened.
enum POLL_EVENT : short
{
    POLL_READABLE = 1,
    POLL_WRITABLE = 2,
    POLL_ERROR = 4, // an error or a hang-up: a read or write will report it
};

struct PollEntry
{
    SocketHandle socket = INVALID_SOCKET_HANDLE;
    short events = 0;
    short happened = 0;
};

// Polls the entries with the time-out in milliseconds (0 returns at once). The number of entries with
// events, or -1 (errno in GetLastSocketError). An interrupted poll reports 0.
int Poll(std::vector<PollEntry> &entries, int timeoutMilliseconds);
// The same for one socket: its POLL_EVENT bits, or -1.
int PollOne(SocketHandle socket, short events, int timeoutMilliseconds);

} // namespace platform
} // namespace tavmere
