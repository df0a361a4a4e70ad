/*
 * Tests the client socket against real loopback peers, either a scripted server that runs a script
 * per accepted connection or a bare listener. Each test queues bytes, calls Flush repeatedly until
 * the queue empties or a flush fails, and then checks what the peer read or what Receive returned.
 * Flush and Receive return true on failure; the error code, the system error and the state are
 * read afterwards to see why. Tests that depend on time install a fake clock with a scoped
 * override, so time-outs and keep-alive expiry move only when the test advances clock.now.
 */
#include "net/CClientSocket.h"

#include "net/NetTestSupport.h"
#include "support/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <string>

using namespace tavmere;
using namespace tavmere::nettest;

namespace
{

// The copy is exactly the text's size with no terminating NUL, because QueueSend is given the
// buffer and its length separately.
std::unique_ptr<char[]> Bytes(const std::string &text)
{
    std::unique_ptr<char[]> buffer(new char[text.size()]);
    std::memcpy(buffer.get(), text.data(), text.size());
    return buffer;
}

// Flushes frame by frame until the queue is empty or the flush fails; true on failure.
bool FlushAll(CClientSocket &socket)
{
    // Keeps the result of the last Flush, so a failure that ends the wait is returned instead of
    // being taken for an emptied queue.
    bool failed = false;
    // A false result from WaitUntil means neither an empty queue nor a failure was seen; that is
    // reported as a test failure and counts as a failed flush.
    if (!WaitUntil([&] {
            failed = socket.Flush();
            return failed || socket.GetSendQueueSize() == 0;
        }))
    {
        ADD_FAILURE() << "the queue never emptied";
        return true;
    }
    return failed;
}

// Reads once the bytes have arrived (async reads in between are not counted).
std::string ReceiveOnce(CClientSocket &socket)
{
    std::string received;
    EXPECT_TRUE(WaitUntil([&] {
        std::unique_ptr<char[]> buffer;
        uint32_t length = 0;
        // Every attempt must succeed, even one that finds nothing; an async read with nothing
        // waiting leaves buffer empty, so the wait goes on.
        EXPECT_FALSE(socket.Receive(buffer, &length));
        if (buffer)
        {
            received.assign(buffer.get(), length);
        }
        // Stops at the first buffer or once the state has fallen to STATE_NONE; in the second case
        // received stays empty, which is how a peer's close shows up as "".
        return buffer || socket.GetState() == CClientSocket::STATE_NONE;
    })) << "nothing arrived and the connection stayed open";
    return received;
}

// What the peer of one connection reads until the client closes it, handed over once the peer has read it all.
struct SReadUntilClosed
{
    std::promise<std::string> promise;
    // The future is taken at construction, so the test thread can wait on it while the server's
    // thread sets the promise.
    std::future<std::string> read = promise.get_future();
    CScriptedServer::Script Script()
    {
        // The script captures this, so the struct must stay alive while the server may still run
        // it; the tests keep that true by declaring it before the server.
        return [this](CPeerConnection &peer, int) { promise.set_value(peer.ReadUntilClosed(PEER_GUARD_MS)); };
    }
    // The bytes read, or "(nothing)" when the peer had not finished within the guard.
    std::string Wait()
    {
        // A timed-out wait gives "(nothing)", so the test's comparison fails with a readable value
        // instead of blocking forever.
        if (read.wait_for(std::chrono::milliseconds(PEER_GUARD_MS)) != std::future_status::ready)
        {
            return "(nothing)";
        }
        return read.get();
    }
};

TEST(CClientSocketTest, FlushWithAnEmptyQueueStartsTheConnectionWithoutWaitingForIt)
{
    uint16_t port = 0;
    const int listener = ListenLoopback(port);
    CClientSocket socket("127.0.0.1", port);
    // With nothing queued, Flush still starts the connection and returns at once; the listener
    // never calls accept.
    EXPECT_FALSE(socket.Flush());
    EXPECT_EQ(socket.GetState(), CClientSocket::STATE_CONNECTING);
    close(listener);
}

TEST(CClientSocketTest, AsyncConnectionBecomesConnectedWhenWritableAndDeliversTheQueueInOrder)
{
    SReadUntilClosed peer;
    CScriptedServer server(peer.Script());
    CClientSocket socket("127.0.0.1", server.Port());
    socket.SetAsync(true);
    socket.QueueSend(Bytes("hello "), 6);
    socket.QueueSend(Bytes("world"), 5);
    // The size counts queued bytes, not entries: 6 + 5 = 11.
    EXPECT_EQ(socket.GetSendQueueSize(), 11u);
    EXPECT_FALSE(socket.Flush()); // returns at once while connecting
    EXPECT_NE(socket.GetState(), CClientSocket::STATE_NONE);
    ASSERT_FALSE(FlushAll(socket));
    EXPECT_EQ(socket.GetState(), CClientSocket::STATE_CONNECTED);
    // Closing ends the peer's ReadUntilClosed, so Wait sees both queued pieces joined in the order
    // they were queued.
    socket.Close();
    EXPECT_EQ(peer.Wait(), "hello world");
}

TEST(CClientSocketTest, AReadThatFillsTheBufferDoublesTheNextOne)
{
    CScriptedServer server([](CPeerConnection &peer, int) {
        peer.ReadRequest();
        peer.Write(std::string(4095, 'x'));
        peer.ReadUntilClosed();
    });
    CClientSocket socket("127.0.0.1", server.Port());
    socket.SetAsync(true);
    socket.QueueSend(Bytes("go\r\n\r\n"), 6);
    ASSERT_FALSE(FlushAll(socket));
    // Once the peer has written all 4095 bytes and they wait on the connection, one read takes them all.
    ASSERT_TRUE(server.WaitUntilWritten(4095));
    // The bytes must already be waiting on the connection, otherwise a single Receive could return
    // only part of them.
    ASSERT_TRUE(WaitUntilWaiting(socket, 4095));
    std::unique_ptr<char[]> buffer;
    uint32_t length = 0;
    ASSERT_FALSE(socket.Receive(buffer, &length));
    ASSERT_TRUE(buffer);
    EXPECT_EQ(std::string(buffer.get(), length), std::string(4095, 'x'));
    // The first read filled the buffer with 4095 bytes, so the next buffer is twice that: 2 x 4095
    // = 8190.
    EXPECT_EQ(socket.GetReceiveSize(), 8190u);
}

TEST(CClientSocketTest, PeerCloseGivesNoBufferAndLaterReadsFailAsNotConnected)
{
    CScriptedServer server([](CPeerConnection &peer, int) {
        peer.ReadRequest();
        peer.Write("bye");
        peer.Close();
    });
    CClientSocket socket("127.0.0.1", server.Port());
    socket.SetAsync(true);
    socket.QueueSend(Bytes("hi\r\n\r\n"), 6);
    ASSERT_FALSE(FlushAll(socket));
    EXPECT_EQ(ReceiveOnce(socket), "bye");
    // The peer has closed, so there is no buffer and the state is STATE_NONE, which ReceiveOnce
    // turns into "".
    EXPECT_EQ(ReceiveOnce(socket), "");
    EXPECT_EQ(socket.GetState(), CClientSocket::STATE_NONE);
    std::unique_ptr<char[]> buffer;
    uint32_t length = 0;
    EXPECT_TRUE(socket.Receive(buffer, &length));
    EXPECT_EQ(socket.GetErrorCode(), CClientSocket::ERROR_NOT_CONNECTED);
    // The failure comes from the socket's own state rather than from a system call, so there is no
    // system error.
    EXPECT_EQ(socket.GetSystemError(), 0);
}

TEST(CClientSocketTest, AsyncReadWithNothingWaitingRecordsWouldBlockWithoutFailing)
{
    CScriptedServer server([](CPeerConnection &peer, int) { peer.ReadUntilClosed(); });
    CClientSocket socket("127.0.0.1", server.Port());
    socket.SetAsync(true);
    socket.QueueSend(Bytes("x"), 1);
    ASSERT_FALSE(FlushAll(socket));
    // The non-null buffer and the length of 77 show that a would-block read clears the buffer and
    // leaves the length untouched.
    std::unique_ptr<char[]> buffer(new char[1]);
    uint32_t length = 77;
    EXPECT_FALSE(socket.Receive(buffer, &length));
    EXPECT_FALSE(buffer);
    EXPECT_EQ(length, 77u);
    EXPECT_EQ(socket.GetErrorCode(), CClientSocket::ERROR_WOULD_BLOCK);
    EXPECT_EQ(socket.GetState(), CClientSocket::STATE_CONNECTED);
}

TEST(CClientSocketTest, RefusedConnectionsFailWithTheSystemsReason)
{
    uint16_t port = 0;
    // Closing the listener at once leaves a port that refuses connections.
    close(ListenLoopback(port)); // a port nobody listens on
    for (bool async : {false, true})
    {
        CClientSocket socket("127.0.0.1", port);
        socket.SetAsync(async);
        socket.QueueSend(Bytes("x"), 1);
        EXPECT_TRUE(FlushAll(socket)) << "async " << async;
        // Either connect error code passes, but every case must carry ECONNREFUSED as the system
        // error.
        EXPECT_TRUE(socket.GetErrorCode() == CClientSocket::ERROR_CONNECT ||
                    socket.GetErrorCode() == CClientSocket::ERROR_CONNECT_FAILED)
            << socket.GetErrorCode();
        EXPECT_EQ(socket.GetSystemError(), ECONNREFUSED);
        EXPECT_EQ(socket.GetState(), CClientSocket::STATE_NONE);
        EXPECT_EQ(socket.GetSendQueueSize(), 1u); // the queue survives a failure
    }
}

TEST(CClientSocketTest, AHostThatDoesNotResolveFailsBeforeAnySocketIsMade)
{
    // An empty host name cannot resolve, so Flush fails before any socket exists, and the system
    // error is the resolver's.
    CClientSocket socket("", 80);
    EXPECT_TRUE(socket.Flush());
    EXPECT_EQ(socket.GetErrorCode(), CClientSocket::ERROR_RESOLVE);
    EXPECT_NE(socket.GetSystemError(), 0);
}

TEST(CClientSocketTest, CancelBeforeConnectingGivesUp)
{
    uint16_t port = 0;
    const int listener = ListenLoopback(port);
    CClientSocket socket("127.0.0.1", port);
    socket.Cancel();
    EXPECT_TRUE(socket.Flush());
    EXPECT_EQ(socket.GetErrorCode(), CClientSocket::ERROR_CONNECT_CANCELLED);
    EXPECT_EQ(socket.GetSystemError(), 0);
    // The flush after that starts a normal connection, so one Cancel affects only the next Flush.
    EXPECT_FALSE(socket.Flush()); // the cancel was used up
    close(listener);
}

TEST(CClientSocketTest, AsyncSendThatMakesNoProgressForTheTimeoutFails)
{
    // The peer accepts but never reads: once the system's buffers are full, sending stalls.
    std::atomic<bool> done{false};
    CScriptedServer server([&](CPeerConnection &, int) {
        while (!done)
        {
            SleepMs(5);
        }
    });
    // While scoped exists the socket reads the fake clock, so the time-out set below advances only
    // when clock.now does.
    test::CFakeClock clock;
    test::CScopedClock scoped(clock);
    CClientSocket socket("127.0.0.1", server.Port());
    socket.SetAsync(true);
    socket.SetTimeout(100);
    // 32 MiB zero bytes: far more than the loopback buffers can take while the peer reads nothing.
    const uint32_t size = 32u * 1024u * 1024u;
    socket.QueueSend(std::unique_ptr<char[]>(new char[size]()), size);
    bool failed = false;
    // Connected first (the game's clock stands still, so the time-out cannot run meanwhile), then flushed until the
    // system's buffers are full.
    ASSERT_TRUE(WaitUntil([&] {
        failed = socket.Flush();
        return failed || socket.GetState() == CClientSocket::STATE_CONNECTED;
    }));
    // Real time passes here but the fake clock does not, so each stalled Flush must still succeed.
    for (int i = 0; i < 200 && !failed; ++i)
    {
        failed = socket.Flush();
        SleepMs(1);
    }
    ASSERT_FALSE(failed) << "no progress is no failure while the time-out runs";
    // After exactly the 100 set as the time-out with no progress, the next Flush fails as stalled
    // and the connection drops to STATE_NONE.
    clock.now += 100;
    EXPECT_TRUE(socket.Flush());
    EXPECT_EQ(socket.GetErrorCode(), CClientSocket::ERROR_SEND_STALLED);
    EXPECT_EQ(socket.GetState(), CClientSocket::STATE_NONE);
    // Lets the server's script return once the socket has failed.
    done = true;
}

TEST(CClientSocketTest, KeepAliveParksClosedConnectionsUntilTheyExpire)
{
    uint16_t port = 0;
    const int listener = ListenLoopback(port);
    test::CFakeClock clock;
    test::CScopedClock scoped(clock);
    CClientSocket socket("127.0.0.1", port);
    socket.SetKeepAliveTime(500);
    EXPECT_FALSE(socket.Flush());
    socket.Close();
    EXPECT_EQ(socket.GetParkedCount(), 1u);
    clock.now += 400;
    // The first connection was parked at 0 and is now 400 old, under the 500 keep-alive, so it
    // stays parked.
    EXPECT_FALSE(socket.Flush()); // a new connection; the parked one has not expired
    EXPECT_EQ(socket.GetParkedCount(), 1u);
    socket.Close();
    // Now at 850 the first parked connection is 850 old and expires, while the second, parked at
    // 400, is 450 old and stays: one parked.
    clock.now += 450;
    EXPECT_FALSE(socket.Flush());
    EXPECT_EQ(socket.GetParkedCount(), 1u); // the first expired and was closed, the second is parked
    close(listener);
}

TEST(CClientSocketTest, ConnectsOverIpv6)
{
    // A listener on ::1 at port 0, so the system picks the port; getsockname reads it back, and
    // the test is skipped where IPv6 loopback cannot be bound.
    const int listener = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
    {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    listen(listener, 4);
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    CClientSocket client("::1", ntohs(address.sin6_port));
    client.SetAsync(true);
    client.QueueSend(Bytes("six"), 3);
    EXPECT_FALSE(FlushAll(client));
    // Accepted only after the flush: the client's connection already waits in the listener's
    // backlog.
    const int accepted = accept(listener, nullptr, nullptr);
    // Zero-initialised so that the three bytes received are followed by a terminator and compare
    // as a string.
    char text[4] = {};
    EXPECT_EQ(recv(accepted, text, 3, MSG_WAITALL), 3);
    EXPECT_STREQ(text, "six");
    close(accepted);
    close(listener);
}

TEST(CClientSocketTest, LocalhostReachesAServerThatListensOnIpv4Only)
{
    // "localhost" may resolve to ::1 first; the connection must go on to 127.0.0.1.
    SReadUntilClosed peer;
    CScriptedServer server(peer.Script());
    CClientSocket socket("localhost", server.Port());
    socket.SetAsync(true);
    socket.QueueSend(Bytes("here"), 4);
    // On failure the error code and system error are printed, showing how the connection failed.
    ASSERT_FALSE(FlushAll(socket)) << socket.GetErrorCode() << " " << socket.GetSystemError();
    socket.Close();
    EXPECT_EQ(peer.Wait(), "here");
}

} // namespace
