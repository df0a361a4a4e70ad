// The HTTP client against servers that hold it: silence and trickles end with the time-out, and everything that
// has arrived is read in the call that finds it (many small chunks included), never more than a call's share.
#include "net/CHttpSocket.h"

#include "net/NetTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

using namespace tavmere;
using namespace tavmere::nettest;
using tavmere::testing::LogCapture;

namespace
{

// A client whose reads are given by the test: each queued piece is one read, and a read with nothing queued
// finds nothing yet (the connection stays open).
class CFedHttpSocket : public CHttpSocket
{
public:
    CFedHttpSocket() : CHttpSocket("127.0.0.1", 80) {}

    void Queue(std::string piece) { m_pieces.push_back(std::move(piece)); }
    size_t Queued() const { return m_pieces.size(); }
    int Reads() const { return m_reads; }

    // Calls of Receive until the response is delivered or fails; the number of calls.
    int CallsToEnd(std::string &body, bool &failed, int limit = 100000)
    {
        for (int calls = 1; calls <= limit; ++calls)
        {
            std::unique_ptr<char[]> buffer;
            uint32_t length = 0;
            failed = Receive(buffer, &length);
            if (failed || buffer)
            {
                body = buffer ? std::string(buffer.get(), length) : "";
                return calls;
            }
        }
        return limit + 1;
    }

protected:
    bool ReadResponseBytes(std::unique_ptr<char[]> &buffer, uint32_t &length, bool &closed) override
    {
        closed = false;
        length = 0;
        if (m_pieces.empty())
        {
            return false;
        }
        ++m_reads;
        const std::string piece = std::move(m_pieces.front());
        m_pieces.pop_front();
        buffer.reset(new char[piece.size() + 1]);
        piece.copy(buffer.get(), piece.size());
        buffer[piece.size()] = '\0';
        length = static_cast<uint32_t>(piece.size());
        return false;
    }

private:
    std::deque<std::string> m_pieces;
    int m_reads = 0;
};

const char kChunkedHeader[] = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// A chunk of the size filled with the letter, with its size line and closing CR LF.
std::string Chunk(size_t size, char letter)
{
    char line[32];
    std::snprintf(line, sizeof(line), "%zx\r\n", size);
    return line + std::string(size, letter) + "\r\n";
}

TEST(CHttpSocketHostileTest, AMebibyteInKibibyteChunksThatHasArrivedTakesOneCall)
{
    // Each chunk is a read of its own, as small writes of a server arrive: all of them are there at once.
    CFedHttpSocket http;
    http.Queue(kChunkedHeader);
    std::string expected;
    for (int i = 0; i < 1024; ++i)
    {
        const char letter = static_cast<char>('a' + i % 26);
        http.Queue(Chunk(1024, letter));
        expected += std::string(1024, letter);
    }
    http.Queue("0\r\n\r\n");
    std::string body;
    bool failed = false;
    EXPECT_EQ(http.CallsToEnd(body, failed), 1);
    EXPECT_FALSE(failed);
    EXPECT_EQ(body.size(), 1024u * 1024u);
    EXPECT_EQ(body, expected);
    EXPECT_EQ(http.GetStatusCode(), 200);
}

TEST(CHttpSocketHostileTest, OneCallReadsNoMoreThanItsShare)
{
    // 16 MiB waiting in 256 KiB reads: a frame takes its share and leaves the rest to the next frames.
    CFedHttpSocket http;
    const uint32_t piece = 256 * 1024;
    const uint32_t total = 4 * CHttpSocket::kReadPerCall;
    http.Queue("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(total) + "\r\n\r\n");
    for (uint32_t queued = 0; queued < total; queued += piece)
    {
        http.Queue(std::string(piece, 'q'));
    }
    const size_t pieces = http.Queued();
    std::unique_ptr<char[]> buffer;
    uint32_t length = 0;
    ASSERT_FALSE(http.Receive(buffer, &length));
    EXPECT_FALSE(buffer);
    EXPECT_LE(static_cast<uint64_t>(http.Reads() - 1) * piece, uint64_t(CHttpSocket::kReadPerCall));
    EXPECT_LT(pieces - http.Queued(), pieces) << "the first call read everything";
    std::string body;
    bool failed = false;
    const int calls = http.CallsToEnd(body, failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(body.size(), total);
    EXPECT_GE(calls, 3);
    EXPECT_LE(calls, 5);
}

// A GET with the time-out, driven as the engine drives it for up to thirty seconds (a guard: the time-outs tried are
// far shorter).
SResult GetWithTimeout(CHttpSocket &http, uint32_t timeoutMs)
{
    http.SetAsync(true);
    http.SetTimeout(timeoutMs);
    if (http.Get("/"))
    {
        SResult refused;
        refused.failed = true;
        refused.errorCode = http.GetErrorCode();
        return refused;
    }
    return RunToEnd(http);
}

// A server that takes the request and then plays the script's stall until the client gives up (or five
// seconds pass).
struct Stall
{
    const char *name;
    // Written at once after the request.
    std::string first;
    // Then written a byte at a time with this pause; empty for silence.
    std::string trickle;
    int pauseMs;
    int code;
};

class CHttpSocketStallTest : public ::testing::TestWithParam<Stall>
{};

TEST_P(CHttpSocketStallTest, EndsWithTheTimeOut)
{
    LogCapture log;
    const Stall stall = GetParam();
    CScriptedServer server([stall](CPeerConnection &peer, int) {
        peer.ReadRequest(1000);
        peer.Write(stall.first);
        for (size_t i = 0; i < stall.trickle.size() && i < 100; ++i)
        {
            if (send(peer.Fd(), &stall.trickle[i], 1, MSG_NOSIGNAL) != 1)
            {
                return;
            }
            SleepMs(stall.pauseMs);
        }
        peer.ReadUntilClosed(5000);
    });
    CHttpSocket http("127.0.0.1", server.Port());
    const SResult result = GetWithTimeout(http, 400);
    EXPECT_FALSE(result.timedOut) << "the request was still waiting when the guard ran out";
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.errorCode, stall.code);
    EXPECT_EQ(http.GetResponseState(), CHttpSocket::RESPONSE_IDLE);
}

INSTANTIATE_TEST_SUITE_P(Servers, CHttpSocketStallTest,
                         ::testing::Values(Stall{"Silent", "", "", 0, CClientSocket::ERROR_RECEIVE_TIMEOUT},
                                           Stall{"SilentAfterPartOfTheHeader", "HTTP/1.1 200 OK\r\nContent-", "", 0,
                                                 CClientSocket::ERROR_RECEIVE_TIMEOUT},
                                           // Never silent for long, but the header as a whole has the time-out.
                                           Stall{"TrickledHeader", "",
                                                 "HTTP/1.1 200 OK\r\nX-Slow: " + std::string(100, 'z'), 40,
                                                 CClientSocket::ERROR_RECEIVE_TIMEOUT},
                                           Stall{"SilentInTheBody", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
                                                 "", 0, CClientSocket::ERROR_RECEIVE_TIMEOUT},
                                           Stall{"SilentBetweenChunks", std::string(kChunkedHeader) + "3\r\nabc\r\n",
                                                 "", 0, CClientSocket::ERROR_RECEIVE_TIMEOUT}),
                         [](const ::testing::TestParamInfo<Stall> &info) { return info.param.name; });

TEST(CHttpSocketHostileTest, ABodyThatKeepsComingIsNotCutByTheTimeOut)
{
    // Ten body bytes 100 ms apart: a second in all, yet never silent for the 400 ms time-out.
    CScriptedServer server([](CPeerConnection &peer, int) {
        peer.ReadRequest(1000);
        peer.Write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");
        for (char c = '0'; c <= '9'; ++c)
        {
            SleepMs(100);
            peer.Write(std::string(1, c));
        }
        peer.ReadUntilClosed(1000);
    });
    CHttpSocket http("127.0.0.1", server.Port());
    const SResult result = GetWithTimeout(http, 400);
    EXPECT_FALSE(result.failed) << result.errorCode;
    EXPECT_EQ(result.body, "0123456789");
}

} // namespace
