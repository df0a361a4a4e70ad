/*
 * Tests of the socket wrappers against the plain POSIX calls. A socket bound to loopback port 0
 * gets a port the system picks, and getsockname and GetBoundPort must agree on it. Numeric
 * addresses of both families resolve. A write to a socketpair whose other end is closed fails with
 * EPIPE instead of raising SIGPIPE, and Poll reports that end as ready.
 */
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

using namespace tavmere::platform;

namespace
{

TEST(SocketTest, ServersBindToTheLoopbackAddressOnly)
{
    const SocketHandle listener = CreateStreamSocket(SOCKET_FAMILY_IPV4);
    ASSERT_NE(listener, INVALID_SOCKET_HANDLE);
    // Port 0 lets the system choose a free port, which the checks below read back.
    ASSERT_EQ(BindLoopback(listener, 0), 0);
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    EXPECT_EQ(ntohl(address.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(GetBoundPort(listener), ntohs(address.sin_port));
    ShutdownAndClose(listener);
}

TEST(SocketTest, ResolvesNumericAddressesOfBothFamilies)
{
    std::vector<SocketAddress> addresses;
    ASSERT_EQ(ResolveHost("127.0.0.1", 80, addresses), 0);
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(addresses[0].family, AF_INET);
    EXPECT_EQ(ntohs(reinterpret_cast<const sockaddr_in *>(addresses[0].bytes)->sin_port), 80);
    ASSERT_EQ(ResolveHost("::1", 8080, addresses), 0);
    EXPECT_EQ(addresses[0].family, AF_INET6);
    EXPECT_NE(ResolveHost("", 80, addresses), 0);
    // The failed call leaves the vector empty rather than keeping the "::1" result.
    EXPECT_TRUE(addresses.empty());
}

TEST(SocketTest, WritingToAClosedPeerReportsAnErrorInsteadOfASignal)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    close(ends[1]);
    EXPECT_EQ(SendBytes(ends[0], "x", 1), -1); // SIGPIPE would end the test program here
    EXPECT_EQ(GetLastSocketError(), EPIPE);
    std::vector<PollEntry> entries(1);
    entries[0].socket = ends[0];
    entries[0].events = POLL_READABLE;
    // A timeout of 0 returns at once. The closed peer makes the end readable at end of file, or
    // flags it with an error.
    EXPECT_EQ(Poll(entries, 0), 1);
    EXPECT_NE(entries[0].happened & (POLL_READABLE | POLL_ERROR), 0);
    close(ends[0]);
}

} // namespace
