// The server socket polled frame by frame, against curl and raw connections on loopback.
#include "net/CServerSocket.h"

#include "net/CActor.h"
#include "net/CActorFactory.h"
#include "net/CHttpActor.h"
#include "net/NetTestSupport.h"
#include "support/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace tavmere;
using namespace tavmere::nettest;

namespace
{

// Updates the server once a millisecond until done() holds (or the guard passes: the caller's checks then fail).
template <class Done> void ServeUntil(CServerSocket &server, Done done)
{
    // done() is checked before each Update, so the server is not updated again once the condition
    // holds.
    WaitUntil([&] {
        if (done())
        {
            return true;
        }
        server.Update();
        return false;
    });
}

// Answers GET with the path and POST with the body's length and its last bytes.
class CTestActor : public CHttpActor
{
public:
    using CHttpActor::CHttpActor;
    void OnGet(const std::string &path) override
    {
        // GET replies carry the path, which lets tests match each answer to its request.
        const std::string reply = "path=" + path;
        ReplyOk(reply.data(), static_cast<uint32_t>(reply.size()));
    }
    void OnPost(const std::string &path, const char *body, uint32_t length) override
    {
        const std::string text(body, length);
        // The reply is the path, the body length and up to the body's last five bytes. The min()
        // covers bodies shorter than five bytes.
        const std::string reply =
            path + " " + std::to_string(length) + " " + text.substr(text.size() - std::min<size_t>(5, text.size()));
        Reply("200", reply.data(), static_cast<uint32_t>(reply.size()), false);
    }
};

class CTestFactory : public CActorFactory
{
public:
    CActor *Create(platform::SocketHandle socket, const std::string &peerAddress) override
    {
        // Records the peer address of each created actor. Its size is the number of connections
        // the server accepted.
        peers.push_back(peerAddress);
        return new CTestActor(socket, peerAddress);
    }
    std::vector<std::string> peers;
};

class CServerSocketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        factory = std::make_shared<CTestFactory>();
        // Port 0 lets the system choose a free port. The first Update starts listening, as the
        // assertion shows, so the port is read only after it.
        server = std::make_unique<CServerSocket>(factory, 0);
        server->Update();
        ASSERT_TRUE(server->IsListening()) << server->GetErrorCode() << " " << server->GetSystemError();
        port = server->GetListeningPort();
    }

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port); }

    // Runs curl with the arguments while the server is updated once a millisecond; curl's output.
    std::string Curl(std::vector<std::string> arguments)
    {
        // curl's own limit and the wait for its end are guards only: a loaded machine may start curl late.
        arguments.insert(arguments.begin(), {"curl", "-s", "--max-time", std::to_string(PEER_GUARD_MS / 1000)});
        CChildProcess curl(arguments);
        EXPECT_TRUE(curl.Started());
        int status = -1;
        // Each step updates the server once and polls curl without waiting. A negative status
        // means curl is still running.
        WaitUntil([&] {
            server->Update();
            status = curl.Wait(0);
            return status >= 0;
        });
        EXPECT_EQ(status, 0) << "curl failed";
        return curl.ReadAll(100);
    }

    std::shared_ptr<CTestFactory> factory;
    std::unique_ptr<CServerSocket> server;
    uint16_t port = 0;
};

TEST_F(CServerSocketTest, CurlGetsAnswersOverOneKeepAliveConnection)
{
    // -w prints the status and the number of new connections after each transfer. A 0 for the
    // second URL shows curl reused the first connection, and the single recorded peer confirms
    // that one actor served both.
    const std::string output = Curl({"-w", "\\n%{http_code} %{num_connects}\\n", Base() + "/var/a", Base() + "/trace"});
    EXPECT_EQ(output, "path=/var/a\n200 1\npath=/trace\n200 0\n");
    EXPECT_EQ(factory->peers, (std::vector<std::string>{"127.0.0.1"}));
}

TEST_F(CServerSocketTest, CurlPostsABodyThatSpansManyReads)
{
    const std::string path = std::filesystem::temp_directory_path() / ("tavmere-post-" + std::to_string(getpid()));
    {
        std::ofstream out(path, std::ios::binary);
        // 100005 bytes ending in "12345", enough to arrive over many reads. The reply checks both
        // the total length and that the last bytes arrived intact.
        out << std::string(100000, 'x') << "12345";
    }
    const std::string output = Curl({"--data-binary", "@" + path, "-w", "\\n%{http_code}\\n", Base() + "/lua/f"});
    std::filesystem::remove(path);
    EXPECT_EQ(output, "/lua/f 100005 12345\n200\n");
}

TEST_F(CServerSocketTest, ForeignHostIsRefused)
{
    const std::string output =
        Curl({"-H", "Host: attacker.example", "-w", "%{http_code}\\n", "-o", "/dev/null", Base() + "/var/a"});
    EXPECT_EQ(output, "403\n");
}

TEST_F(CServerSocketTest, APortInUseFailsEveryFrame)
{
    // The fixture's server already holds this port. Every Update retries the bind and returns
    // true, reporting ERROR_BIND with EADDRINUSE, and the socket never listens.
    CServerSocket second(std::make_shared<CActorFactory>(), port);
    for (int frame = 0; frame < 3; ++frame)
    {
        EXPECT_TRUE(second.Update());
        EXPECT_EQ(second.GetErrorCode(), CServerSocket::ERROR_BIND);
        EXPECT_EQ(second.GetSystemError(), EADDRINUSE);
        EXPECT_FALSE(second.IsListening());
    }
}

TEST(CServerSocketEchoTest, PlainActorsEchoAndClosedConnectionsAreDeleted)
{
    CServerSocket server(std::make_shared<CActorFactory>(), 0);
    server.Update();
    const int client = ConnectLoopback(server.GetListeningPort());
    // A connection is accepted during a later Update, not when connect returns.
    ServeUntil(server, [&] { return server.GetActorCount() != 0; });
    ASSERT_EQ(server.GetActorCount(), 1u);
    // Actors from the base factory send back what they receive.
    send(client, "ping", 4, 0);
    char reply[5] = {};
    ServeUntil(server, [&] { return recv(client, reply, 4, MSG_DONTWAIT) > 0; });
    EXPECT_STREQ(reply, "ping");
    close(client);
    // After the client closes, a following Update deletes its actor.
    ServeUntil(server, [&] { return server.GetActorCount() == 0; });
    EXPECT_EQ(server.GetActorCount(), 0u);
}

TEST(CServerSocketEchoTest, AtMost64ConnectionsAreServedAndTheRestWait)
{
    CServerSocket server(std::make_shared<CActorFactory>(), 0);
    server.Update();
    std::vector<int> clients;
    // Seventy connections, six more than the server serves at once.
    for (int i = 0; i < 70; ++i)
    {
        clients.push_back(ConnectLoopback(server.GetListeningPort()));
    }
    // Three hundred Updates give the server plenty of chances to accept. The surplus connections
    // stay waiting.
    for (int i = 0; i < 300; ++i)
    {
        server.Update();
    }
    EXPECT_EQ(server.GetActorCount(), CServerSocket::kMaxActors);
    for (int i = 0; i < 6; ++i)
    {
        close(clients[i]);
    }
    // The further 300 Updates let the server drop the six closed connections and accept the six
    // that waited, which brings the count back to 64.
    ServeUntil(server, [&] { return server.GetActorCount() == 64u; });
    for (int i = 0; i < 300; ++i)
    {
        server.Update();
    }
    EXPECT_EQ(server.GetActorCount(), 64u);
    // The last client, which waited, is served now.
    send(clients.back(), "late", 4, 0);
    char reply[5] = {};
    ServeUntil(server, [&] { return recv(clients.back(), reply, 4, MSG_DONTWAIT) > 0; });
    EXPECT_STREQ(reply, "late");
    for (int fd : clients)
    {
        close(fd);
    }
}

// Counts the GET requests it answers.
class CCountingActor : public CTestActor
{
public:
    CCountingActor(platform::SocketHandle socket, const std::string &peer, int &answered)
        : CTestActor(socket, peer), m_answered(answered)
    {}
    void OnGet(const std::string &path) override
    {
        // Counts each answered GET before handing the reply to the plain test actor.
        ++m_answered;
        CTestActor::OnGet(path);
    }

private:
    // A reference to the counter kept in the factory that created this actor.
    int &m_answered;
};

class CCountingFactory : public CActorFactory
{
public:
    CActor *Create(platform::SocketHandle socket, const std::string &peerAddress) override
    {
        return new CCountingActor(socket, peerAddress, answered);
    }
    int answered = 0;
};

// Reads what arrived on a client socket without waiting.
std::string Drain(int client)
{
    std::string got;
    char buffer[4096];
    long n = 0;
    // MSG_DONTWAIT makes recv fail once nothing more is queued, which ends the loop. A return of 0
    // on a closed connection ends it too.
    while ((n = recv(client, buffer, sizeof(buffer), MSG_DONTWAIT)) > 0)
    {
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

size_t Count(const std::string &text, const std::string &part)
{
    size_t count = 0;
    // Searching again from at + 1 also counts overlapping matches.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    {
        ++count;
    }
    return count;
}

TEST(CServerSocketLimitsTest, IdleAndSlowConnectionsAreClosedSoOthersGetServed)
{
    // The fake clock is installed for this scope, so idle time passes only when the test advances
    // clock.now.
    test::CFakeClock clock;
    test::CScopedClock scoped(clock);
    CServerSocket server(std::make_shared<CCountingFactory>(), 0);
    server.Update();
    ASSERT_TRUE(server.IsListening());
    // Every place taken: 63 idle connections and one that sends its request a byte at a time.
    std::vector<int> clients;
    for (size_t i = 0; i < CServerSocket::kMaxActors; ++i)
    {
        clients.push_back(ConnectLoopback(server.GetListeningPort()));
    }
    // The 65th connection finds every place taken and must wait.
    const int waiting = ConnectLoopback(server.GetListeningPort());
    ServeUntil(server, [&] { return server.GetActorCount() >= CServerSocket::kMaxActors; });
    ASSERT_EQ(server.GetActorCount(), CServerSocket::kMaxActors);
    const std::string request = "GET /late HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // Its whole request goes out now, so it can be answered as soon as it is accepted.
    ASSERT_EQ(send(waiting, request.data(), request.size(), 0), static_cast<long>(request.size()));
    const std::string slow = "GET /slow HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // Each step sends one more byte of a request that never ends (it lacks the blank line), moves
    // the clock 500 ms and runs 20 Updates, until kIdleTimeoutMs has passed. The trickle must not
    // keep that connection open.
    for (uint32_t elapsed = 0; elapsed < CServerSocket::kIdleTimeoutMs; elapsed += 500)
    {
        send(clients[0], slow.data() + (elapsed / 500) % slow.size(), 1, 0);
        clock.now += 500;
        for (int i = 0; i < 20; ++i)
        {
            server.Update();
        }
    }
    EXPECT_EQ(Drain(waiting), "") << "not served while every place is taken";

    // Past the time-out every one of them is closed, and the waiting client is served.
    clock.now += 1000;
    std::string reply;
    ServeUntil(server, [&] {
        reply += Drain(waiting);
        return reply.find("path=/late") != std::string::npos;
    });
    EXPECT_NE(reply.find("path=/late"), std::string::npos);
    for (int client : clients)
    {
        char byte = 0;
        const long n = recv(client, &byte, 1, MSG_DONTWAIT);
        // A closed connection reads 0 or fails with an error other than would-block. EAGAIN would
        // mean it is still open with nothing to read.
        EXPECT_TRUE(n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) << "closed by the server";
        close(client);
    }
    close(waiting);
}

TEST(CServerSocketLimitsTest, PipelinedRequestsAreAnsweredAFewPerUpdate)
{
    auto factory = std::make_shared<CCountingFactory>();
    CServerSocket server(factory, 0);
    server.Update();
    const int client = ConnectLoopback(server.GetListeningPort());
    ServeUntil(server, [&] { return server.GetActorCount() != 0; });
    ASSERT_EQ(server.GetActorCount(), 1u);
    std::string requests;
    const int total = 10;
    for (int i = 0; i < total; ++i)
    {
        requests += "GET /" + std::to_string(i) + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
    }
    // All ten requests go out in one send, so they arrive pipelined on the same connection.
    ASSERT_EQ(send(client, requests.data(), requests.size(), 0), static_cast<long>(requests.size()));
    std::string replies;
    int updates = 0;
    WaitUntil([&] {
        const int before = factory->answered;
        server.Update();
        ++updates;
        // One Update answers at most kMaxRequestsPerUpdate requests, and the rest wait for later
        // frames.
        EXPECT_LE(factory->answered - before, static_cast<int>(CServerSocket::kMaxRequestsPerUpdate));
        replies += Drain(client);
        return factory->answered >= total;
    });
    EXPECT_EQ(factory->answered, total);
    // So ten answers need at least total / kMaxRequestsPerUpdate Updates, using integer division.
    EXPECT_GE(updates, total / static_cast<int>(CServerSocket::kMaxRequestsPerUpdate));
    // Replies may still be in transit after the last request is counted, so draining continues
    // until all ten have arrived.
    ServeUntil(server, [&] {
        replies += Drain(client);
        return Count(replies, "path=/") >= static_cast<size_t>(total);
    });
    // All of them, in order.
    ASSERT_EQ(Count(replies, "path=/"), static_cast<size_t>(total));
    EXPECT_LT(replies.find("path=/0"), replies.find("path=/9"));
    close(client);
}

} // namespace
