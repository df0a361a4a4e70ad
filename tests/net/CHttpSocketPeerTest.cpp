// The HTTP client against Python's http.server (http_peer.py), which reads the client's requests with its
// own parsers.
#include "net/CHttpSocket.h"

#include "foundation/CBinaryStream.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/TempDirectory.h"
#include "net/CMimeMultiPart.h"
#include "net/CUrl.h"
#include "net/NetTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace tavmere;
using namespace tavmere::nettest;
using tavmere::testing::ReadFileBytes;
using tavmere::testing::TempDirectory;

namespace
{

class CHttpSocketPeerTest : public ::testing::Test
{
protected:
    // One Python server serves every test in the suite: it is created once here and deleted in
    // TearDownTestSuite, so state such as kept-alive connections is per test only as far as each
    // test's own CHttpSocket goes.
    static void SetUpTestSuite() { s_peer = new CPythonPeer(); }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }
    // An assertion in SetUp stops the test before its body, so no test talks to a peer whose
    // Port() came back as 0 because python3 could not start.
    void SetUp() override { ASSERT_NE(s_peer->Port(), 0) << "python3 could not start the test server"; }

    static std::string Url(const std::string &path) { return s_peer->Url(path); }

    // The fields of an /echo description: single fields by name, headers as name -> value.
    struct SEcho
    {
        std::map<std::string, std::string> fields;
        std::map<std::string, std::string> headers;
    };
    // Each line is cut by SplitFields; a three-part line beginning with "header" becomes
    // headers[name] = value, a two-part line becomes fields[name] = value, and any other shape is
    // dropped. For example, parts {"method", "POST"} give fields["method"] = "POST". A repeated
    // name keeps the value of its last line.
    static SEcho ParseEcho(const std::string &text)
    {
        SEcho echo;
        for (const std::string &line : Lines(text))
        {
            const std::vector<std::string> parts = SplitFields(line);
            if (parts.size() == 3 && parts[0] == "header")
            {
                echo.headers[parts[1]] = parts[2];
            }
            else if (parts.size() == 2)
            {
                echo.fields[parts[0]] = parts[1];
            }
        }
        return echo;
    }

    static CPythonPeer *s_peer;
};

// Null until SetUpTestSuite runs; every test reaches the peer through this pointer.
CPythonPeer *CHttpSocketPeerTest::s_peer = nullptr;

TEST_F(CHttpSocketPeerTest, GetReadsAPlainReply)
{
    const SResult result = Fetch(Url("/hello"));
    ASSERT_FALSE(result.failed) << result.errorCode;
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "hello world");
}

TEST_F(CHttpSocketPeerTest, ServerReadsTheRequestAsSent)
{
    // The query keeps "%41" as written; the echoed path must match it byte for byte, so the client
    // may not decode or re-encode it.
    const CUrl url(Url("/echo?a=1&b=%41"));
    CHttpSocket http(url);
    http.SetAsync(true);
    http.SetHeaders({{"Content-Type", "application/x-www-form-urlencoded"}, {"X-Game", "demo"}});
    // The body holds bytes above 0x7F and a raw space. The echo reports the body in hex, so
    // FromHex restores it for an exact comparison.
    const std::string form = "name=\x93\xFA\x96\x7B&x=1 2"; // values go out as the script wrote them
    // Request with a body is expected to go out as a POST, as the echoed method checks.
    ASSERT_FALSE(http.Request(url.GetPathAndQuery(), form.data(), static_cast<uint32_t>(form.size())));
    const SResult result = RunToEnd(http);
    ASSERT_FALSE(result.failed) << result.errorCode;
    const SEcho echo = ParseEcho(result.body);
    EXPECT_EQ(echo.fields.at("method"), "POST");
    EXPECT_EQ(echo.fields.at("path"), "/echo?a=1&b=%41");
    EXPECT_EQ(FromHex(echo.fields.at("body")), form);
    // The peer listens on its own port, yet the Host header is expected to carry the host alone.
    EXPECT_EQ(echo.headers.at("Host"), "127.0.0.1");
    EXPECT_EQ(echo.headers.at("User-Agent"), "CHttpSocket/1.0 (Windows) Tavmere Framework");
    EXPECT_EQ(echo.headers.at("Content-Length"), std::to_string(form.size()));
    EXPECT_EQ(echo.headers.at("X-Game"), "demo");
}

TEST_F(CHttpSocketPeerTest, KeepAliveCarriesLaterRequestsOverTheSameConnection)
{
    const CUrl url(Url("/echo"));
    CHttpSocket http(url);
    http.SetAsync(true);
    // The echo reports the client's source port; three equal ports mean all three requests
    // travelled over one TCP connection.
    std::vector<std::string> ports;
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_FALSE(http.Get("/echo"));
        const SResult result = RunToEnd(http);
        ASSERT_FALSE(result.failed) << result.errorCode;
        ports.push_back(ParseEcho(result.body).fields.at("client_port"));
    }
    EXPECT_EQ(ports[0], ports[1]);
    EXPECT_EQ(ports[1], ports[2]);
}

TEST_F(CHttpSocketPeerTest, MultipartBodyIsReadByPythonsEmailParser)
{
    std::string fileBytes;
    // i * 7 truncated to a byte runs through all 256 values, because 7 and 256 share no factor, so
    // the part holds CR, LF, dashes and NUL bytes that the boundary search must step over.
    for (int i = 0; i < 3000; ++i)
    {
        fileBytes += static_cast<char>(i * 7);
    }
    std::string textHeader;
    std::string fileHeader;
    // (A backslash would be dropped by Python's reading of quoted strings, so the name has none.)
    const std::string fileName = "slot\"1\".dat";
    ASSERT_FALSE(CMimeMultiPart::MakeFormDataHeader("comment", nullptr, textHeader));
    ASSERT_FALSE(CMimeMultiPart::MakeFormDataHeader("up\"load", &fileName, fileHeader));
    const std::vector<std::shared_ptr<CMimeMultiPart>> parts = {
        std::make_shared<CMimeMultiPart>(textHeader, "hello, world"),
        std::make_shared<CMimeMultiPart>(
            fileHeader + "\r\nContent-Type: application/octet-stream",
            std::make_shared<CMemory>(fileBytes.data(), static_cast<uint32_t>(fileBytes.size()))),
    };
    CBinaryStream stream;
    // WriteBody picks the boundary and returns it; it must reach the Content-Type header, or the
    // server cannot split the parts.
    const std::string boundary = CMimeMultiPart::WriteBody(stream, parts);
    const std::shared_ptr<CMemory> body = stream.GetBuffer();

    const CUrl url(Url("/multipart"));
    CHttpSocket http(url);
    http.SetAsync(true);
    http.SetHeaders({{"Content-Type", "multipart/form-data; boundary=" + boundary}});
    ASSERT_FALSE(http.Request(url.GetPathAndQuery(), reinterpret_cast<const char *>(body->GetData()), body->GetSize()));
    const SResult result = RunToEnd(http);
    ASSERT_FALSE(result.failed) << result.errorCode;
    // Each non-empty reply line describes one part; as the checks use them, [1] is the name, [2]
    // the file name (empty for a plain field), [3] the content type and [4] the content in hex.
    std::vector<std::vector<std::string>> fields;
    for (const std::string &line : Lines(result.body))
    {
        if (!line.empty())
        {
            fields.push_back(SplitFields(line));
        }
    }
    ASSERT_EQ(fields.size(), 2u) << result.body;
    EXPECT_EQ(fields[0][1], "comment");
    EXPECT_EQ(fields[0][2], "");
    EXPECT_EQ(FromHex(fields[0][4]), "hello, world");
    // Quotes in the name and file name are expected to arrive escaped as %22.
    EXPECT_EQ(fields[1][1], "up%22load");
    EXPECT_EQ(fields[1][2], "slot%221%22.dat");
    EXPECT_EQ(fields[1][3], "application/octet-stream");
    EXPECT_EQ(FromHex(fields[1][4]), fileBytes);
}

TEST_F(CHttpSocketPeerTest, ChunkedRepliesOfManySizes)
{
    // The sizes sit on both sides of 4096, so chunk boundaries fall just before, on and after a 4
    // KiB mark; the expected body is runs of a to e with those lengths.
    const SResult result = Fetch(Url("/chunked?sizes=1,4095,4096,10000,3"));
    ASSERT_FALSE(result.failed) << result.errorCode;
    const std::string expected =
        std::string(1, 'a') + std::string(4095, 'b') + std::string(4096, 'c') + std::string(10000, 'd') + "eee";
    EXPECT_EQ(result.body, expected);
}

TEST_F(CHttpSocketPeerTest, LargeBodiesArriveWhole)
{
    const SResult result = Fetch(Url("/bytes?size=300000"));
    ASSERT_FALSE(result.failed) << result.errorCode;
    ASSERT_EQ(result.body.size(), 300000u);
    // Every 997th byte is sampled; byte i must be i % 251, e.g. i = 997 gives 997 - 3 * 251 = 244.
    for (size_t i = 0; i < result.body.size(); i += 997)
    {
        ASSERT_EQ(static_cast<unsigned char>(result.body[i]), i % 251) << i;
    }
}

TEST_F(CHttpSocketPeerTest, RedirectChainsAndRelativeLocationsAreFollowed)
{
    // A five-link chain is expected to arrive, while an eleven-link chain fails with
    // ERROR_TOO_MANY_REDIRECTS.
    EXPECT_EQ(Fetch(Url("/chain/5")).body, "arrived");
    EXPECT_EQ(Fetch(Url("/rel/dir/page")).body, "hello world");
    EXPECT_EQ(Fetch(Url("/redirect?code=303&to=/hello")).body, "hello world");
    const SResult tooMany = Fetch(Url("/chain/11"));
    EXPECT_TRUE(tooMany.failed);
    EXPECT_EQ(tooMany.errorCode, CHttpSocket::ERROR_TOO_MANY_REDIRECTS);
}

TEST_F(CHttpSocketPeerTest, TruncatedBodyIsAnError)
{
    const SResult result = Fetch(Url("/truncated"));
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.errorCode, CHttpSocket::ERROR_CLOSED_EARLY);
}

TEST_F(CHttpSocketPeerTest, SlowReplyIsAwaitedFrameByFrame)
{
    const SResult result = Fetch(Url("/slow?ms=150"));
    ASSERT_FALSE(result.failed) << result.errorCode;
    EXPECT_EQ(result.body, "late");
    // The server waits 150 ms before answering; more than ten frames shows that each Receive
    // returned without blocking for the reply.
    EXPECT_GT(result.frames, 10) << "each frame returned at once while the server took its time";
}

TEST_F(CHttpSocketPeerTest, ErrorStatusesAreCompleteResponses)
{
    const SResult result = Fetch(Url("/status/404"));
    ASSERT_FALSE(result.failed);
    EXPECT_EQ(result.status, 404);
    EXPECT_EQ(result.body, "status page");
}

TEST_F(CHttpSocketPeerTest, DownloadsToAFile)
{
    TempDirectory scratch;
    // Relative download names resolve under GameDataPath. The variable is cleared before the first
    // assertion, so a failure cannot leave it pointing at the removed scratch directory.
    CDynamicVariables::GetInstance()->SetString("GameDataPath", scratch.Path());
    // The name uses a backslash, yet the file is read from scratch/dl/bytes.bin: the client treats
    // it as a directory separator and creates dl.
    const SResult result = Fetch(Url("/bytes?size=70000"), "dl\\bytes.bin");
    CDynamicVariables::GetInstance()->SetString("GameDataPath", "");
    ASSERT_FALSE(result.failed) << result.errorCode;
    EXPECT_EQ(result.length, 70000u);
    const std::string content = ReadFileBytes(scratch.Path() + "/dl/bytes.bin");
    ASSERT_EQ(content.size(), 70000u);
    // Last byte: 69999 - 278 * 251 = 221.
    EXPECT_EQ(static_cast<unsigned char>(content[69999]), 69999 % 251);
}

} // namespace
