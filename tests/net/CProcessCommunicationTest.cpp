// The shared-memory channel: both ends in this process, and the engine's end against a debugger peer process.
#include "net/CProcessCommunication.h"

#include "net/NetTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace tavmere;
using namespace tavmere::nettest;

namespace
{

// Each call gives a name unique within the process: the pid plus a running counter. Tests
// therefore never open each other's channel objects.
std::string ChannelName()
{
    static int counter = 0;
    return "TavmereTest_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

// A server end that records requests and answers with a text of its choice (or the request itself).
class CRecordingServer : public CProcessCommunication
{
public:
    CRecordingServer(const std::string &name, uint32_t size) : CProcessCommunication(name, size) {}
    std::vector<std::string> requests;
    std::string answer;
    // When nonzero, it replaces the reply length. This checks how the receiving end bounds a
    // length it did not choose.
    uint32_t forcedLength = 0;

protected:
    // Runs on the server end with the request in the shared block. Whatever data and length hold
    // on return become the reply, so with no answer set the request is echoed back unchanged.
    void OnRequest(uint8_t *data, uint32_t &length) override
    {
        requests.emplace_back(reinterpret_cast<const char *>(data), length);
        if (!answer.empty())
        {
            // The answer is written over the request in place, in the same block.
            std::memcpy(data, answer.data(), answer.size());
            length = static_cast<uint32_t>(answer.size());
        }
        if (forcedLength != 0)
        {
            length = forcedLength;
        }
    }
};

class CRecordingClient : public CProcessCommunication
{
public:
    // Size 0 makes this the client end, which opens a block made by a server instead of creating
    // one.
    explicit CRecordingClient(const std::string &name) : CProcessCommunication(name, 0) {}
    std::vector<std::string> replies;

protected:
    void OnReply(const uint8_t *data, uint32_t length) override
    {
        // Records each reply the client end takes, in arrival order.
        replies.emplace_back(reinterpret_cast<const char *>(data), length);
    }
};

bool SendText(CProcessCommunication &channel, const std::string &text)
{
    // The length includes the terminating NUL, so the peer receives the text with it, as the
    // tests' expected strings show.
    return channel.Send(text.c_str(), static_cast<uint32_t>(text.size() + 1));
}

TEST(CProcessCommunicationTest, ClientWithoutAServerIsNotValidAndRefusesSends)
{
    // No server made the block, so the client is invalid. Here true from Send or Update marks a
    // refusal or failure. Nothing is queued.
    CProcessCommunication client(ChannelName(), 0);
    EXPECT_FALSE(client.IsValid());
    EXPECT_TRUE(SendText(client, "lost"));
    EXPECT_TRUE(client.Update());
    EXPECT_EQ(client.GetQueuedCount(), 0u);
}

TEST(CProcessCommunicationTest, ServerEndRefusesToSend)
{
    CProcessCommunication server(ChannelName(), 256);
    ASSERT_TRUE(server.IsValid());
    // The end that created the block only answers. Its Send is refused, yet its Update runs
    // normally and returns false.
    EXPECT_TRUE(SendText(server, "no"));
    EXPECT_FALSE(server.Update());
}

TEST(CProcessCommunicationTest, SecondSendWaitsForTheFirstReply)
{
    const std::string name = ChannelName();
    CRecordingServer server(name, 256);
    CRecordingClient client(name);
    ASSERT_TRUE(client.IsValid());
    // Only one request sits in the block at a time. The first is written at once and the second is
    // queued until the reply arrives, so the client is busy with one queued.
    EXPECT_FALSE(SendText(client, "first"));
    EXPECT_FALSE(SendText(client, "second"));
    EXPECT_TRUE(client.IsBusy());
    EXPECT_EQ(client.GetQueuedCount(), 1u);

    // Until the server answers, the client's Update leaves both the outstanding request and the
    // queue as they are.
    EXPECT_FALSE(client.Update()); // no reply yet: nothing moves
    EXPECT_EQ(client.GetQueuedCount(), 1u);
    server.Update();
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0], std::string("first\0", 6)); // the text's NUL travels with it

    // This Update takes the reply and clears busy. Only the next one moves the queued text into
    // the block, so a queued send costs one extra frame.
    client.Update(); // takes the reply
    EXPECT_FALSE(client.IsBusy());
    EXPECT_EQ(client.replies, std::vector<std::string>{std::string("first\0", 6)});
    client.Update(); // sends the queued one
    EXPECT_EQ(client.GetQueuedCount(), 0u);
    server.Update();
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(server.requests[1], std::string("second\0", 7));
}

TEST(CProcessCommunicationTest, ServerRewritesTheRequestIntoItsReply)
{
    const std::string name = ChannelName();
    CRecordingServer server(name, 64);
    server.answer = "OK";
    CRecordingClient client(name);
    SendText(client, "question");
    server.Update();
    client.Update();
    EXPECT_EQ(client.replies, std::vector<std::string>{"OK"});
}

TEST(CProcessCommunicationTest, MessagesLongerThanTheBlockAreCutAndKeepTheirNul)
{
    const std::string name = ChannelName();
    CRecordingServer server(name, 16);
    CRecordingClient client(name);
    // A 16-byte block leaves a capacity of 12 bytes for a message.
    EXPECT_EQ(client.GetCapacity(), 12u);
    SendText(client, "0123456789abcdefghij");
    server.Update();
    ASSERT_EQ(server.requests.size(), 1u);
    // A NUL-terminated text that is too long keeps 11 characters plus its NUL. It is still
    // terminated on the server's side.
    EXPECT_EQ(server.requests[0], std::string("0123456789a\0", 12));
    client.Update();
    const std::string raw = "0123456789abcdefghij"; // without a NUL it is cut as it is
    client.Send(raw.data(), static_cast<uint32_t>(raw.size()));
    server.Update();
    // Without a trailing NUL, the cut keeps the first 12 bytes as they are.
    EXPECT_EQ(server.requests[1], "0123456789ab");
}

TEST(CProcessCommunicationTest, LengthsFromThePeerNeverReachPastTheBlock)
{
    const std::string name = ChannelName();
    CRecordingServer server(name, 32);
    // The server claims a reply length far beyond the block. The client must clamp it to 28 bytes,
    // the capacity of a 32-byte block (32 less 4, just as 16 gives 12).
    server.forcedLength = 0xFFFFFFF0u;
    CRecordingClient client(name);
    SendText(client, "x");
    server.Update();
    client.Update();
    ASSERT_EQ(client.replies.size(), 1u);
    EXPECT_EQ(client.replies[0].size(), 28u);
}

TEST(CProcessCommunicationTest, QueueIsBoundedWhenThePeerStopsAnswering)
{
    const std::string name = ChannelName();
    // The block holds one 100 KiB text. The server does not run during the loop, so after the
    // first send every text waits in the client's queue.
    CRecordingServer server(name, 200 * 1024);
    CRecordingClient client(name);
    const std::string block(100 * 1024, 'x');
    for (int i = 0; i < 40; ++i)
    {
        SendText(client, std::to_string(i) + block);
        client.Update();
    }
    // Forty texts of about 100 KiB each exceed the byte limit, so older queued texts must have
    // been dropped to stay within kMaxQueuedBytes.
    EXPECT_LE(client.GetQueuedBytes(), CProcessCommunication::kMaxQueuedBytes);
    EXPECT_GT(client.GetQueuedCount(), 0u);
    // Once the peer answers again, the newest texts are the ones still waiting.
    std::vector<std::string> seen;
    // Each round lets the server answer, then gives the client two Updates: one to take the reply,
    // one to send the next queued text. The limit of 100 rounds is only a guard.
    for (int i = 0; i < 100 && (client.IsBusy() || client.GetQueuedCount() != 0); ++i)
    {
        server.Update();
        client.Update();
        client.Update();
    }
    // A final server Update records the text sent by the loop's last client Update.
    server.Update();
    ASSERT_FALSE(server.requests.empty());
    // Text 0 went into the block before the queue filled and text 39 is the newest. Text 1 was
    // among the oldest queued, so it is not expected second.
    EXPECT_EQ(server.requests.back().substr(0, 2), "39");
    EXPECT_EQ(server.requests[0].substr(0, 1), "0");
    EXPECT_NE(server.requests[1].substr(0, 2), "1x") << "the oldest queued texts were dropped";
}

TEST(CProcessCommunicationTest, ObjectsGoWithTheServer)
{
    const std::string name = ChannelName();
    {
        CProcessCommunication server(name, 64);
        CProcessCommunication client(name, 0);
        EXPECT_TRUE(client.IsValid());
    }
    // The block goes away when its creating end is destroyed, so a client opened later under the
    // same name is invalid.
    CProcessCommunication late(name, 0);
    EXPECT_FALSE(late.IsValid());
}

class CDebugPeerTest : public ::testing::Test
{
protected:
    // Starts the debugger peer with hex output and any extra options, with the channel name last.
    // It waits for "ready" so the peer's block exists before the test opens its client end.
    std::unique_ptr<CChildProcess> StartPeer(const std::string &name, std::vector<std::string> options = {})
    {
        std::vector<std::string> arguments = {TAVMERE_DEBUG_PEER, "--hex"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(name);
        auto peer = std::make_unique<CChildProcess>(arguments);
        EXPECT_EQ(peer->ReadLine(), "ready");
        return peer;
    }

    // Runs engine frames (Update, then a 1 ms pause) until the condition holds or the guard passes (which a peer on
    // a loaded machine does not reach).
    template <typename Condition> static void Frames(CProcessCommunication &channel, Condition done)
    {
        // The condition is checked before each Update, so no frame runs once it holds.
        WaitUntil([&] {
            if (done())
                return true;
            channel.Update();
            return false;
        });
    }
};

TEST_F(CDebugPeerTest, LogTextsReachTheDebuggerInOrderWithTheirNul)
{
    const std::string name = ChannelName();
    auto peer = StartPeer(name);
    CProcessCommunication channel(name, 0);
    ASSERT_TRUE(channel.IsValid());
    // One frame's text may be sent while the previous one is still unanswered.
    SendText(channel, "frame 1\n");
    SendText(channel, "frame 2\n");
    // Done once frame 1's reply came back and frame 2 was sent and answered too.
    Frames(channel, [&] { return !channel.IsBusy() && channel.GetQueuedCount() == 0; });
    SendText(channel, "EXIT");
    Frames(channel, [&] { return !channel.IsBusy(); });
    // The peer prints each message's length, NUL included, and its bytes in hex. "frame 1\n" is 8
    // characters plus the NUL, hence 9.
    EXPECT_EQ(peer->ReadLine(), "message 9 " + ToHex(std::string("frame 1\n", 9)));
    EXPECT_EQ(peer->ReadLine(), "message 9 " + ToHex(std::string("frame 2\n", 9)));
    EXPECT_EQ(peer->ReadLine(), "message 5 " + ToHex(std::string("EXIT", 5)));
    EXPECT_EQ(peer->Wait(), 0) << "the debugger ends on EXIT";
}

TEST_F(CDebugPeerTest, ExitIsDroppedWhenTheDebuggerHasNotAnswered)
{
    const std::string name = ChannelName();
    auto peer = StartPeer(name, {"--no-reply"});
    {
        CProcessCommunication channel(name, 0);
        ASSERT_TRUE(channel.IsValid());
        SendText(channel, "last words\n");
        // Fifty frames with no answer (a debugger that never answers gives no state to wait for).
        for (int i = 0; i < 50; ++i)
        {
            channel.Update();
            SleepMs(1);
        }
        // The first message got no reply, so the channel stays busy and EXIT can only be queued.
        EXPECT_TRUE(channel.IsBusy());
        SendText(channel, "EXIT");
        EXPECT_EQ(channel.GetQueuedCount(), 1u);
    }
    EXPECT_EQ(peer->ReadLine(), "message 12 " + ToHex(std::string("last words\n", 12)));
    // An empty line within the short wait shows the peer printed nothing after the first message.
    EXPECT_EQ(peer->ReadLine(100), "") << "EXIT never reached the block";
}

} // namespace
