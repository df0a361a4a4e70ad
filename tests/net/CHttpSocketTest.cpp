// The HTTP client against a scripted peer (exact request bytes, responses cut where the test wants them).
#include "net/CHttpSocket.h"

#include "foundation/CDynamicVariables.h"
#include "foundation/TempDirectory.h"
#include "net/CUrl.h"
#include "net/NetTestSupport.h"
#include "support/LogCapture.h"
#include "support/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace tavmere;
using namespace tavmere::nettest;
using tavmere::testing::LogCapture;
using tavmere::testing::ReadFileBytes;
using tavmere::testing::TempDirectory;
namespace fs = std::filesystem;

namespace
{

// A server that answers every request on a connection with the given pieces, written with pauses between
// them, and records the requests. closeAfter closes the connection after the pieces.
CScriptedServer::Script Answer(std::vector<std::string> pieces, bool closeAfter = false)
{
    // The script captures the pieces by value because it runs on the server's thread after Answer
    // returns. It serves requests on one connection until ReadRequest comes back empty (closed, or
    // nothing within 1000 ms); with closeAfter it returns after the first answer, closing the
    // connection.
    return [pieces, closeAfter](CPeerConnection &peer, int) {
        for (;;)
        {
            const std::string request = peer.ReadRequest(1000);
            if (request.empty())
            {
                return;
            }
            // 15 ms between pieces makes each piece likely to land in a read of its own.
            peer.WriteInPieces(pieces, 15);
            if (closeAfter)
            {
                return;
            }
        }
    };
}

// Builds an absolute URL on the scripted server's port; an empty downloadFile keeps the body in
// memory, and timeoutMs bounds how long Fetch drives the client.
SResult GetFrom(CScriptedServer &server, const std::string &path = "/", const std::string &downloadFile = "",
                int timeoutMs = PEER_GUARD_MS)
{
    return Fetch("http://127.0.0.1:" + std::to_string(server.Port()) + path, downloadFile, timeoutMs);
}

TEST(CHttpSocketTest, WritesTheExactRequestBytes)
{
    // The script runs on the server's thread, so requests is shared and every access takes the
    // mutex.
    std::vector<std::string> requests;
    std::mutex mutex;
    CScriptedServer server([&](CPeerConnection &peer, int) {
        // The script serves two requests on its first connection only; if the client opened a
        // second connection, that request would get no answer from this loop.
        for (int i = 0; i < 2; ++i)
        {
            const std::string request = peer.ReadRequest();
            {
                std::lock_guard<std::mutex> lock(mutex);
                requests.push_back(request);
            }
            peer.Write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        }
    });
    CHttpSocket http("127.0.0.1", server.Port());
    http.SetAsync(true);
    http.SetHeaders({{"X-B", "2"}, {"X-A", "1"}});
    // The path is passed without a leading slash; the expected request line shows the client adds
    // one.
    ASSERT_FALSE(http.Get("index.php?a=1"));
    EXPECT_EQ(RunToEnd(http).body, "ok");
    // The string constructor with an explicit length keeps the NUL after "x=", so all nine bytes,
    // NUL included, must reach the server.
    const std::string body("k=v&x=\x00y", 9);
    ASSERT_FALSE(http.Request("/post", body.data(), static_cast<uint32_t>(body.size())));
    EXPECT_EQ(RunToEnd(http).body, "ok");

    // Taken after both replies were received, so both requests have been stored by the server
    // thread.
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(requests.size(), 2u);
    // The Host line carries the host alone, never the port; extra headers follow in name order.
    EXPECT_EQ(requests[0], "GET /index.php?a=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: CHttpSocket/1.0 (Windows) "
                           "Tavmere Framework\r\nConnection: Keep-Alive\r\nCache-Control: no-cache\r\nX-A: 1\r\nX-B: "
                           "2\r\n\r\n");
    EXPECT_EQ(requests[1], "POST /post HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: CHttpSocket/1.0 (Windows) Tavmere "
                           "Framework\r\nConnection: Keep-Alive\r\nCache-Control: no-cache\r\nContent-Length: "
                           "9\r\nX-A: 1\r\nX-B: 2\r\n\r\n" +
                               body);
    EXPECT_EQ(server.Connections(), 1) << "the second request reuses the connection";
}

TEST(CHttpSocketTest, LineBreaksInThePathOrAHeaderRefuseTheRequest)
{
    LogCapture log;
    // The refusals happen before any connection is made, so no server listens for this client.
    CHttpSocket http("127.0.0.1", 9);
    http.SetAsync(true);
    // Get returns true on failure; a CR LF in the path must refuse the whole request.
    EXPECT_TRUE(http.Get("/a\r\nX-Injected: 1"));
    EXPECT_EQ(http.GetErrorCode(), CHttpSocket::ERROR_UNSAFE_REQUEST);
    // Three cases: a LF inside a value, a CR LF inside a name, and a lone CR ending a value; each
    // must be refused like the path.
    for (const auto &headers : std::vector<std::map<std::string, std::string>>{
             {{"X-A", "v\nSet-Cookie: x"}}, {{"X-A\r\nX-B", "v"}}, {{"X-A", "v\r"}}})
    {
        http.SetHeaders(headers);
        EXPECT_TRUE(http.Get("/"));
        EXPECT_EQ(http.GetErrorCode(), CHttpSocket::ERROR_UNSAFE_REQUEST);
    }
    // An empty send queue and STATE_NONE show that refused requests never reached the socket.
    EXPECT_EQ(http.GetSendQueueSize(), 0u) << "nothing was queued";
    EXPECT_EQ(http.GetState(), CClientSocket::STATE_NONE);
    EXPECT_FALSE(log.lines.empty());
}

TEST(CHttpSocketTest, HttpsFailsClearlyAndSendsNothing)
{
    LogCapture log;
    // The https scheme is refused at Get, before connecting; the single log line must name the
    // scheme.
    CHttpSocket http(CUrl("https://127.0.0.1:9/secure"));
    EXPECT_TRUE(http.Get("/secure"));
    EXPECT_EQ(http.GetErrorCode(), CHttpSocket::ERROR_HTTPS);
    EXPECT_EQ(http.GetState(), CClientSocket::STATE_NONE);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].text.find("https://"), std::string::npos);
}

TEST(CHttpSocketTest, HeaderAndBodyInOneReadCompleteInOneCall)
{
    const std::string response = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
    CScriptedServer server(Answer({response}));
    CHttpSocket http("127.0.0.1", server.Port());
    http.SetAsync(true);
    ASSERT_FALSE(http.Get("/"));
    // The first exchange opens the kept-alive connection, so the second exchange measures only the
    // reading of the response.
    ASSERT_FALSE(RunToEnd(http).failed);
    // The same again, counting the reads: a read that brings the whole response ends it. The read comes once the
    // server has written the response and all of it waits on the connection.
    ASSERT_FALSE(http.Get("/"));
    // Flush returns true on failure; the loop ends once the request has left the send queue.
    while (http.GetSendQueueSize() != 0)
    {
        ASSERT_FALSE(http.Flush());
    }
    // The server's written count spans both answers on this connection, hence twice the response
    // size.
    ASSERT_TRUE(server.WaitUntilWritten(2 * response.size()));
    // Receive is called only once every response byte is waiting on the client's socket, so one
    // call can see them all.
    ASSERT_TRUE(WaitUntilWaiting(http, static_cast<uint32_t>(response.size())));
    std::unique_ptr<char[]> body;
    uint32_t length = 0;
    ASSERT_FALSE(http.Receive(body, &length));
    ASSERT_TRUE(body);
    EXPECT_EQ(std::string(body.get(), length), "hello");
    // The delivered buffer holds a NUL one byte past length.
    EXPECT_EQ(body[length], '\0');
    EXPECT_EQ(http.GetStatusCode(), 200);
}

TEST(CHttpSocketTest, AChunkedBodyThatHasArrivedIsReadInOneCall)
{
    const std::string response = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;ext=1\r\nabc\r\n"
                                 "A\r\n0123456789\r\n0\r\n\r\n";
    CScriptedServer server(Answer({response}));
    CHttpSocket http("127.0.0.1", server.Port());
    http.SetAsync(true);
    ASSERT_FALSE(http.Get("/"));
    while (http.GetSendQueueSize() != 0)
    {
        ASSERT_FALSE(http.Flush());
    }
    ASSERT_TRUE(server.WaitUntilWritten(response.size()));
    ASSERT_TRUE(WaitUntilWaiting(http, static_cast<uint32_t>(response.size())));
    // Header, both chunks and the last chunk are all there: one call reads and delivers them.
    std::unique_ptr<char[]> buffer;
    uint32_t length = 0;
    ASSERT_FALSE(http.Receive(buffer, &length));
    ASSERT_TRUE(buffer) << "the whole response had arrived, yet one call did not deliver its body";
    EXPECT_EQ(std::string(buffer.get(), length), "abc0123456789");
}

TEST(CHttpSocketTest, ResponsesSplitAnywhereAreReadWhole)
{
    // Every cut of a chunked response, the CR LF after a chunk and the final line included.
    const std::string response = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nX-Long: " + std::string(300, 'v') +
                                 "\r\n\r\n4\r\nwiki\r\n5\r\npedia\r\n0\r\n\r\n";
    // Cut 17 falls right after the 17-byte status line "HTTP/1.1 200 OK\r\n" and 5 inside "HTTP/";
    // the others split the header's end between its two CR LFs, the size line's CR and LF before
    // "wiki", the data and its CR, the CR and LF after "wiki", the CR and LF after "pedia", and
    // the last chunk line "0\r\n" from the final CR LF.
    for (size_t cut :
         {size_t(5), size_t(17), response.find("\r\n\r\n") + 2, response.find("wiki") - 1, response.find("wiki") + 4,
          response.find("wiki") + 5, response.find("pedia") + 6, response.size() - 2})
    {
        // A fresh server per cut; the two pieces go out 15 ms apart.
        CScriptedServer server(Answer({response.substr(0, cut), response.substr(cut)}));
        const SResult result = GetFrom(server);
        EXPECT_FALSE(result.failed) << "cut at " << cut << " code " << result.errorCode;
        EXPECT_EQ(result.body, "wikipedia") << "cut at " << cut;
    }
}

TEST(CHttpSocketTest, BytesAfterACompleteResponseStartTheNextOne)
{
    // Two responses in one read: the second waits for the next request's reading.
    CScriptedServer server([](CPeerConnection &peer, int) {
        peer.ReadRequest();
        peer.Write(
            "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\noneHTTP/1.1 201 Created\r\nContent-Length: 3\r\n\r\ntwo");
        // The second ReadRequest keeps the connection open while the client takes the second
        // response from bytes it already holds.
        peer.ReadRequest();
    });
    CHttpSocket http("127.0.0.1", server.Port());
    http.SetAsync(true);
    ASSERT_FALSE(http.Get("/1"));
    EXPECT_EQ(RunToEnd(http).body, "one");
    ASSERT_FALSE(http.Get("/2"));
    const SResult second = RunToEnd(http);
    EXPECT_EQ(second.body, "two");
    // Status 201 can only come from the bytes left over after the first body.
    EXPECT_EQ(second.status, 201);
}

TEST(CHttpSocketTest, HeaderLinesAreFoldedAndRepeatsJoined)
{
    // The headers are read while the body is still on its way (a complete response is reset for the next).
    std::atomic<bool> done{false};
    CScriptedServer server([&](CPeerConnection &peer, int) {
        peer.ReadRequest();
        // A continuation line ("  \t2") folds into X-A and the repeated X-A appends, expected
        // together as "123" with no separator; the mixed-case name is expected lower-cased. Only
        // two of the four body bytes are sent, so the response stays in RESPONSE_BODY.
        peer.Write("HTTP/1.1 200 OK\r\nX-A: 1\r\n  \t2\r\nX-A:\t3\r\nCONTENT-length: 4\r\n\r\nab");
        // The server holds the connection open, without the missing body bytes, until the test has
        // read the headers.
        while (!done)
        {
            SleepMs(2);
        }
    });
    CHttpSocket http("127.0.0.1", server.Port());
    http.SetAsync(true);
    ASSERT_FALSE(http.Get("/"));
    bool failed = false;
    WaitUntil([&] {
        std::unique_ptr<char[]> body;
        uint32_t length = 0;
        // Flush while the request is still queued, then Receive, stopping at the first failure or
        // once the headers are parsed.
        failed = http.GetSendQueueSize() != 0 ? http.Flush() : http.Receive(body, &length);
        return failed || http.GetResponseState() == CHttpSocket::RESPONSE_BODY;
    });
    ASSERT_FALSE(failed);
    done = true;
    ASSERT_EQ(http.GetResponseState(), CHttpSocket::RESPONSE_BODY);
    EXPECT_EQ(http.GetResponseHeaders().at("x-a"), "123");
    EXPECT_EQ(http.GetResponseHeaders().at("content-length"), "4");
}

// close makes the server close the connection after the response; otherwise it stays open and only
// the bytes themselves can end the answer.
struct BadResponse
{
    const char *name;
    std::string response;
    bool close;
    int code;
};

class CHttpSocketBadResponseTest : public ::testing::TestWithParam<BadResponse>
{};

TEST_P(CHttpSocketBadResponseTest, FailsWithItsCodeAndResets)
{
    // Answer with one piece: each case's bytes arrive as one write.
    CScriptedServer server(Answer({GetParam().response}, GetParam().close));
    CHttpSocket http("127.0.0.1", server.Port());
    http.SetAsync(true);
    ASSERT_FALSE(http.Get("/"));
    const SResult result = RunToEnd(http);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.errorCode, GetParam().code);
    // After any failure the parser is expected back in RESPONSE_IDLE, ready for another request.
    EXPECT_EQ(http.GetResponseState(), CHttpSocket::RESPONSE_IDLE);
}

// Case notes: "Chunked" with a capital fails, so the encoding value is compared with its case;
// 3000000000 fits in 32 bits yet is too large; 1FFFFFFFF has nine hex digits, one bit past 32; the
// 2000 spaces after a size digit and the 70000-byte header line never end, so the limits on line
// and header size must stop them.
INSTANTIATE_TEST_SUITE_P(
    Responses, CHttpSocketBadResponseTest,
    ::testing::Values(
        BadResponse{"NoLength", "HTTP/1.1 200 OK\r\nX: y\r\n\r\nbody", true, CHttpSocket::ERROR_NO_LENGTH},
        BadResponse{"EncodingLetterCase", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n", false,
                    CHttpSocket::ERROR_TRANSFER_ENCODING},
        BadResponse{"EmptyHeaderName", "HTTP/1.1 200 OK\r\n: v\r\n\r\n", false, CHttpSocket::ERROR_HEADER_NAME},
        BadResponse{"BareCrInValue", "HTTP/1.1 200 OK\r\nX: a\rb\r\n\r\n", false, CHttpSocket::ERROR_HEADER_LINE},
        BadResponse{"BareCrInStatusLine", "HTTP/1.1 200 OK\rX\r\n\r\n", false, CHttpSocket::ERROR_STATUS_LINE},
        // A body shorter than its length is never a whole body.
        BadResponse{"Truncated", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf", true,
                    CHttpSocket::ERROR_CLOSED_EARLY},
        BadResponse{"ClosedInHeader", "HTTP/1.1 200 OK\r\nContent-", true, CHttpSocket::ERROR_CLOSED_EARLY},
        BadResponse{"ClosedInChunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nabc", true,
                    CHttpSocket::ERROR_CLOSED_EARLY},
        BadResponse{"NegativeLength", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nabc", false,
                    CHttpSocket::ERROR_BAD_LENGTH},
        BadResponse{"UnreadableLength", "HTTP/1.1 200 OK\r\nContent-Length: many\r\n\r\nabc", false,
                    CHttpSocket::ERROR_BAD_LENGTH},
        BadResponse{"HugeLength", "HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\n\r\nabc", false,
                    CHttpSocket::ERROR_BODY_TOO_LARGE},
        BadResponse{"ChunkBeyond32Bits", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1FFFFFFFF\r\nab", false,
                    CHttpSocket::ERROR_BAD_CHUNK},
        // A size line without a size is damaged, never the last chunk (the connection stays open, so only the
        // line itself can end the answer).
        BadResponse{"ChunkSizeWithoutDigits", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n\r\n", false,
                    CHttpSocket::ERROR_BAD_CHUNK},
        BadResponse{"EmptyChunkSizeLine", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n\r\n\r\n", false,
                    CHttpSocket::ERROR_BAD_CHUNK},
        BadResponse{"NegativeChunkSize", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-5\r\nabcde\r\n", false,
                    CHttpSocket::ERROR_BAD_CHUNK},
        BadResponse{"ChunkSizeWithJunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3x\r\nabc\r\n", false,
                    CHttpSocket::ERROR_BAD_CHUNK},
        BadResponse{"LengthWithJunk", "HTTP/1.1 200 OK\r\nContent-Length: 3x\r\n\r\nabc", false,
                    CHttpSocket::ERROR_BAD_LENGTH},
        BadResponse{"EndlessChunkSizeLine",
                    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1" + std::string(2000, ' '), false,
                    CHttpSocket::ERROR_BAD_CHUNK},
        BadResponse{"EndlessHeader", "HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'h'), false,
                    CHttpSocket::ERROR_HEADER_TOO_LARGE}),
    [](const ::testing::TestParamInfo<BadResponse> &info) { return info.param.name; });

TEST(CHttpSocketTest, MemoryBodiesHaveASizeLimit)
{
    // One byte past the memory limit. Each chunk is 1 MiB (hex 100000 = 1048576), and the loop
    // writes chunks until at least size bytes have gone out, so the body always passes the limit.
    const uint32_t size = CHttpSocket::kMaxMemoryBody + 1;
    CScriptedServer server([size](CPeerConnection &peer, int) {
        peer.ReadRequest();
        peer.Write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        const std::string chunk(1024 * 1024, 'z');
        for (uint32_t sent = 0; sent < size; sent += static_cast<uint32_t>(chunk.size()))
        {
            peer.Write("100000\r\n" + chunk + "\r\n");
        }
    });
    // Tens of megabytes pass through the loopback: on a loaded machine that takes seconds, so the time-out
    // only catches a client that never ends.
    const SResult result = GetFrom(server, "/", "", 120000);
    // Not timedOut: the client must end on its own with ERROR_BODY_TOO_LARGE rather than run until
    // the guard.
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.errorCode, CHttpSocket::ERROR_BODY_TOO_LARGE);
}

TEST(CHttpSocketTest, RedirectsAreFollowedWithAGetUnlessTheRequestWasAPost)
{
    CScriptedServer target(Answer({"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nthere!"}));
    const std::string location = "http://127.0.0.1:" + std::to_string(target.Port()) + "/new";
    std::vector<std::string> seen;
    std::mutex mutex;
    CScriptedServer origin([&](CPeerConnection &peer, int) {
        const std::string request = peer.ReadRequest();
        {
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back(request.substr(0, request.find(' ')));
        }
        // The Location is absolute and points at a second server, so following the redirect
        // changes host and port.
        peer.Write("HTTP/1.1 307 Temporary Redirect\r\nLocation: " + location + "\r\nContent-Length: 5\r\n\r\nmoved");
        // Keeps the origin connection open until the client closes it or 500 ms pass.
        peer.ReadUntilClosed(500);
    });
    const std::string url = "http://127.0.0.1:" + std::to_string(origin.Port()) + "/old";
    // Fetch issues a GET; the 307 is followed, and the body comes from the target.
    const SResult got = Fetch(url);
    EXPECT_FALSE(got.failed);
    EXPECT_EQ(got.body, "there!");

    const CUrl parsed(url);
    CHttpSocket post(parsed);
    post.SetAsync(true);
    ASSERT_FALSE(post.Request(parsed.GetPathAndQuery(), "a=b", 3));
    const SResult posted = RunToEnd(post);
    // The POST gets the 307 itself with its own body: the redirect is not followed.
    EXPECT_EQ(posted.status, 307);
    EXPECT_EQ(posted.body, "moved");
}

TEST(CHttpSocketTest, RedirectsNeverWaitInsideAFrame)
{
    // The redirect's new request is only queued and its connection started; the following frames send it.
    // Nothing sleeps on the engine's clock.
    test::CFakeClock clock;
    test::CScopedClock scoped(clock);
    CScriptedServer target(Answer({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}));
    CScriptedServer origin(Answer({"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + std::to_string(target.Port()) +
                                   "/x\r\nContent-Length: 0\r\n\r\n"}));
    CHttpSocket http("127.0.0.1", origin.Port());
    http.SetAsync(true);
    ASSERT_FALSE(http.Get("/"));
    const SResult result = RunToEnd(http);
    EXPECT_EQ(result.body, "ok");
    // After the redirect the socket's port is the target's.
    EXPECT_EQ(http.GetPort(), target.Port());
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST(CHttpSocketTest, RelativeLocationsResolveAgainstTheCurrentUrl)
{
    std::vector<std::string> paths;
    std::mutex mutex;
    CScriptedServer server([&](CPeerConnection &peer, int) {
        for (;;)
        {
            const std::string request = peer.ReadRequest(1000);
            if (request.empty())
            {
                return;
            }
            // Four characters skip "GET "; the path runs to the next space.
            const std::string path = request.substr(4, request.find(' ', 4) - 4);
            {
                std::lock_guard<std::mutex> lock(mutex);
                paths.push_back(path);
            }
            if (path == "/a/b/start?q=1")
            {
                // "next?r=2" against /a/b/start?q=1 replaces the last segment: /a/b/next?r=2.
                peer.Write("HTTP/1.1 302 Found\r\nLocation: next?r=2\r\nContent-Length: 0\r\n\r\n");
            }
            else if (path == "/a/b/next?r=2")
            {
                // "../c/./end" against /a/b/next?r=2: the base directory /a/b/ loses b for "..",
                // "." drops out, giving /a/c/end.
                peer.Write("HTTP/1.1 301 Moved\r\nLocation: ../c/./end\r\nContent-Length: 0\r\n\r\n");
            }
            else if (path == "/a/c/end")
            {
                // A Location starting with "/" keeps only the host and port: /root.
                peer.Write("HTTP/1.1 303 See Other\r\nLocation: /root\r\nContent-Length: 0\r\n\r\n");
            }
            else
            {
                peer.Write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone");
            }
        }
    });
    const SResult result = GetFrom(server, "/a/b/start?q=1");
    EXPECT_EQ(result.body, "done");
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(paths, (std::vector<std::string>{"/a/b/start?q=1", "/a/b/next?r=2", "/a/c/end", "/root"}));
}

TEST(CHttpSocketTest, RedirectChainsHaveALimit)
{
    LogCapture log;
    CScriptedServer server(Answer({"HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n"}));
    const CUrl url("http://127.0.0.1:" + std::to_string(server.Port()) + "/");
    CHttpSocket http(url);
    http.SetAsync(true);
    // The server answers every request with the same redirect, so only the limit ends the chain.
    http.SetMaxRedirects(3);
    ASSERT_FALSE(http.Get("/"));
    const SResult result = RunToEnd(http);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.errorCode, CHttpSocket::ERROR_TOO_MANY_REDIRECTS);
    // Four connections: the first request and three followed redirects, each on a new connection;
    // the next redirect is past the limit.
    EXPECT_EQ(server.Connections(), 4);
}

TEST(CHttpSocketTest, RedirectToHttpsIsRefused)
{
    LogCapture log;
    CScriptedServer server(
        Answer({"HTTP/1.1 301 Moved\r\nLocation: HTTPS://example.com/\r\nContent-Length: 0\r\n\r\n"}));
    const SResult result = GetFrom(server);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.errorCode, CHttpSocket::ERROR_HTTPS);
}

// Downloads resolve relative names under GameDataPath, which each test points at its own scratch
// directory and TearDown clears again.
class CHttpDownloadTest : public ::testing::Test
{
protected:
    TempDirectory scratch;

    void SetUp() override { CDynamicVariables::GetInstance()->SetString("GameDataPath", scratch.Path()); }
    void TearDown() override { CDynamicVariables::GetInstance()->SetString("GameDataPath", ""); }

    // Collects every file anywhere below scratch whose name contains ".part"; an empty result
    // means no partial download was left behind.
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::recursive_directory_iterator(scratch.Path()))
        {
            if (entry.path().filename().string().find(".part") != std::string::npos)
            {
                names.push_back(entry.path().string());
            }
        }
        return names;
    }
};

TEST_F(CHttpDownloadTest, CompleteBodyReplacesTheFileAndReportsItsLength)
{
    scratch.Write("data/file.bin", "old contents");
    // The ten body bytes arrive as two pieces of five.
    CScriptedServer server(Answer({"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234", "56789"}));
    const SResult result = GetFrom(server, "/", "data\\file.bin");
    ASSERT_FALSE(result.failed) << result.errorCode;
    EXPECT_EQ(result.length, 10u);
    EXPECT_EQ(ReadFileBytes("data/file.bin"), "0123456789");
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(CHttpDownloadTest, TruncatedDownloadKeepsTheOldFileAndLeavesNoPart)
{
    scratch.Write("save.dat", "precious");
    // Fifty of the hundred announced bytes, then the server closes.
    CScriptedServer server(Answer({"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", std::string(50, 'x')}, true));
    const SResult result = GetFrom(server, "/", "save.dat");
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.errorCode, CHttpSocket::ERROR_CLOSED_EARLY);
    EXPECT_EQ(ReadFileBytes("save.dat"), "precious");
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(CHttpDownloadTest, LengthsBeyondWhatADownloadMayHoldFailAndKeepTheFile)
{
    LogCapture log;
    scratch.Write("save.dat", "precious");
    // 10 GB, just past 2^31 - 1, and past 64 bits: each refused at the header, never cut and passed as whole.
    for (const std::string length : {"10000000000", "2147483648", "184467440737095516160"})
    {
        SCOPED_TRACE(length);
        CScriptedServer server(
            Answer({"HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\n\r\n" + std::string(1000, 'x')}, true));
        const SResult result = GetFrom(server, "/", "save.dat");
        EXPECT_TRUE(result.failed);
        EXPECT_EQ(result.errorCode, CHttpSocket::ERROR_BODY_TOO_LARGE);
        EXPECT_EQ(ReadFileBytes("save.dat"), "precious");
        EXPECT_TRUE(Leftovers().empty());
    }
    // The largest length a download may have is still taken.
    CScriptedServer server(Answer({"HTTP/1.1 200 OK\r\nContent-Length: 2147483647\r\n\r\nxyz"}, true));
    EXPECT_EQ(GetFrom(server, "/", "save.dat").errorCode, CHttpSocket::ERROR_CLOSED_EARLY);
}

TEST_F(CHttpDownloadTest, EmptyBodyFailsInDownloadModeButNotInMemory)
{
    scratch.Write("keep.txt", "kept");
    CScriptedServer server(Answer({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}));
    // A zero-length body is refused as a download and the old file stays.
    const SResult download = GetFrom(server, "/", "keep.txt");
    EXPECT_TRUE(download.failed);
    EXPECT_EQ(download.errorCode, CHttpSocket::ERROR_EMPTY_DOWNLOAD);
    EXPECT_EQ(ReadFileBytes("keep.txt"), "kept");
    // The same server, this time into memory, where an empty body is a complete response.
    const SResult memory = GetFrom(server);
    EXPECT_FALSE(memory.failed);
    EXPECT_EQ(memory.length, 0u);
}

TEST_F(CHttpDownloadTest, TargetsOutsideTheGameDirectoryAreRefused)
{
    LogCapture log;
    // A sibling of the scratch directory, outside GameDataPath; the symlink "link" inside scratch
    // leads to it.
    const fs::path outside =
        fs::path(scratch.Path()).parent_path() / ("outside-" + fs::path(scratch.Path()).filename().string());
    fs::create_directories(outside);
    fs::create_symlink(outside, fs::path(scratch.Path()) / "link");
    CScriptedServer server(Answer({"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nevil"}));
    // Four ways out: "..", a path through the symlink, an absolute path, and ".." written with
    // backslashes after a real directory.
    for (const std::string &name : {std::string("../escape.txt"), std::string("link/escape.txt"),
                                    (outside / "escape.txt").string(), std::string("a/..\\..\\escape.txt")})
    {
        const SResult result = GetFrom(server, "/", name);
        EXPECT_TRUE(result.failed) << name;
        EXPECT_EQ(result.errorCode, CHttpSocket::ERROR_STORE_WHOLE) << name;
    }
    EXPECT_FALSE(fs::exists(outside / "escape.txt"));
    // Empty shows that no partial file was written outside either.
    EXPECT_TRUE(fs::is_empty(outside));
    fs::remove_all(outside);
}

TEST_F(CHttpDownloadTest, ErrorPagesCanBeKeptFromReplacingAFile)
{
    LogCapture log;
    scratch.Write("save.dat", "precious");
    CScriptedServer server(Answer({"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 5\r\n\r\nproxy"}));
    const CUrl url("http://127.0.0.1:" + std::to_string(server.Port()) + "/");
    CHttpSocket http(url);
    http.SetAsync(true);
    http.SetDownloadFile("save.dat");
    // With this set, a 502 body is refused with ERROR_DOWNLOAD_STATUS instead of being stored.
    http.SetRefuseErrorDownloads(true);
    ASSERT_FALSE(http.Get("/"));
    const SResult result = RunToEnd(http, true);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.errorCode, CHttpSocket::ERROR_DOWNLOAD_STATUS);
    EXPECT_EQ(ReadFileBytes("save.dat"), "precious");
    // Without the setting any status's body is the download, as the tags expect.
    const SResult stored = GetFrom(server, "/", "save.dat");
    EXPECT_EQ(stored.status, 502);
    EXPECT_EQ(ReadFileBytes("save.dat"), "proxy");
}

} // namespace
