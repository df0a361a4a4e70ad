// The server socket polled frame by frame, against curl and raw connections on loopback.
#include "net/CServerSocket.h"

#include "net/CActor.h"
#include "net/CActorFactory.h"
#include "net/CHttpActor.h"
#include "net/NetTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace tavmere;
using namespace tavmere::nettest;

namespace
{

// Answers GET with the path and POST with the body's length and its last bytes.
class CTestActor : public CHttpActor
{
public:
    using CHttpActor::CHttpActor;
    void OnGet(const std::string &path) override
    {
        const std::string reply = "path=" + path;
        ReplyOk(reply.data(), static_cast<uint32_t>(reply.size()));
    }
    void OnPost(const std::string &path, const char *body, uint32_t length) override
    {
        const std::string text(body, length);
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
        server = std::make_unique<CServerSocket>(factory, 0);
        server->Update();
        ASSERT_TRUE(server->IsListening()) << server->GetErrorCode() << " " << server->GetSystemError();
        port = server->GetListeningPort();
    }

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port); }

    // Runs curl with the arguments while the server is updated once a millisecond; curl's output.
    std::string Curl(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {"curl", "-s", "--max-time", "5"});
        CChildProcess curl(arguments);
        EXPECT_TRUE(curl.Started());
        int status = -1;
        for (int i = 0; i < 6000 && status < 0; ++i)
        {
            server->Update();
            status = curl.Wait(0);
            SleepMs(1);
        }
        EXPECT_EQ(status, 0) << "curl failed";
        return curl.ReadAll(100);
    }

    std::shared_ptr<CTestFactory> factory;
    std::unique_ptr<CServerSocket> server;
    uint16_t port = 0;
};

TEST_F(CServerSocketTest, CurlGetsAnswersOverOneKeepAliveConnection)
{
    const std::string output = Curl({"-w", "\\n%{http_code} %{num_connects}\\n", Base() + "/var/a", Base() + "/trace"});
    EXPECT_EQ(output, "path=/var/a\n200 1\npath=/trace\n200 0\n");
    EXPECT_EQ(factory->peers, (std::vector<std::string>{"127.0.0.1"}));
}

TEST_F(CServerSocketTest, CurlPostsABodyThatSpansManyReads)
{
    const std::string path = std::filesystem::temp_directory_path() / ("tavmere-post-" + std::to_string(getpid()));
    {
        std::ofstream out(path, std::ios::binary);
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
    for (int i = 0; i < 200 && server.GetActorCount() == 0; ++i)
    {
        server.Update();
        SleepMs(1);
    }
    ASSERT_EQ(server.GetActorCount(), 1u);
    send(client, "ping", 4, 0);
    char reply[5] = {};
    for (int i = 0; i < 200 && recv(client, reply, 4, MSG_DONTWAIT) <= 0; ++i)
    {
        server.Update();
        SleepMs(1);
    }
    EXPECT_STREQ(reply, "ping");
    close(client);
    for (int i = 0; i < 200 && server.GetActorCount() != 0; ++i)
    {
        server.Update();
        SleepMs(1);
    }
    EXPECT_EQ(server.GetActorCount(), 0u);
}

TEST(CServerSocketEchoTest, AtMost64ConnectionsAreServedAndTheRestWait)
{
    CServerSocket server(std::make_shared<CActorFactory>(), 0);
    server.Update();
    std::vector<int> clients;
    for (int i = 0; i < 70; ++i)
    {
        clients.push_back(ConnectLoopback(server.GetListeningPort()));
    }
    for (int i = 0; i < 300; ++i)
    {
        server.Update();
    }
    EXPECT_EQ(server.GetActorCount(), CServerSocket::kMaxActors);
    for (int i = 0; i < 6; ++i)
    {
        close(clients[i]);
    }
    for (int i = 0; i < 300 && server.GetActorCount() != 64u; ++i)
    {
        server.Update();
        SleepMs(1);
    }
    for (int i = 0; i < 300; ++i)
    {
        server.Update();
    }
    EXPECT_EQ(server.GetActorCount(), 64u);
    // The last client, which waited, is served now.
    send(clients.back(), "late", 4, 0);
    char reply[5] = {};
    for (int i = 0; i < 300 && recv(clients.back(), reply, 4, MSG_DONTWAIT) <= 0; ++i)
    {
        server.Update();
        SleepMs(1);
    }
    EXPECT_STREQ(reply, "late");
    for (int fd : clients)
    {
        close(fd);
    }
}

} // namespace
