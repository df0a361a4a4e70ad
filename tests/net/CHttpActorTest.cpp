// The HTTP actor's request reading and replies, fed read by read; replies are read back through a socket pair.
#include "net/CHttpActor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace tavmere;

namespace
{

// Records each request the actor delivers, together with the headers seen while handling it, and
// answers it, so tests can check both request parsing and the replies written.
class CRecordingActor : public CHttpActor
{
public:
    using CHttpActor::CHttpActor;

    struct SRequest
    {
        std::string method;
        std::string path;
        std::string body;
        // Whether the byte just past the body is NUL, so the test checks that the body handed to
        // OnPost is NUL-terminated.
        bool nulAfterBody = false;
        std::map<std::string, std::string> headers;
    };
    std::vector<SRequest> requests;

    void OnGet(const std::string &path) override
    {
        // GetHeaders is read inside the handler, so the headers recorded are those of the request
        // being handled.
        requests.push_back({"GET", path, "", false, GetHeaders()});
        const std::string reply = "got " + path;
        ReplyOk(reply.data(), static_cast<uint32_t>(reply.size()));
    }
    void OnPost(const std::string &path, const char *body, uint32_t length) override
    {
        requests.push_back({"POST", path, std::string(body, length), body[length] == '\0', GetHeaders()});
        // The last argument false writes "Connection: close", as the exact reply-header test
        // shows.
        Reply("200", "posted", 6, false);
    }
};

// An actor on one end of a socket pair; the test reads its replies at the other end.
class CHttpActorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // End 0 goes to the actor and is made non-blocking; end 1 stays with the test, which reads
        // the replies there.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_ends), 0);
        fcntl(m_ends[0], F_SETFL, O_NONBLOCK);
        actor = std::make_unique<CRecordingActor>(m_ends[0], "127.0.0.1");
    }
    void TearDown() override
    {
        actor.reset();
        close(m_ends[1]);
    }

    // One call stands for one read from the connection: the bytes go straight to OnReceive, not
    // through the socket pair.
    void Feed(const std::string &bytes) { actor->OnReceive(bytes.data(), static_cast<uint32_t>(bytes.size())); }

    // Sends what the actor queued and reads it at the other end.
    std::string Replies()
    {
        actor->SendQueued();
        std::string all;
        char chunk[65536];
        pollfd entry{m_ends[1], POLLIN, 0};
        // A poll with no wait drains only what is already in the pair; a recv of 0 or less, as
        // after the actor closed its end, stops the loop.
        while (poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0)
        {
            const ssize_t n = recv(m_ends[1], chunk, sizeof(chunk), 0);
            if (n <= 0)
            {
                break;
            }
            all.append(chunk, static_cast<size_t>(n));
        }
        return all;
    }

    // The reply's bytes with its Date value replaced by "<date>".
    static std::string WithoutDate(std::string reply)
    {
        // Each search starts one byte past the last match, so every reply in a pipelined stream
        // has its Date value replaced.
        for (size_t date = reply.find("Date: "); date != std::string::npos; date = reply.find("Date: ", date + 1))
        {
            const size_t end = reply.find("\r\n", date);
            // date + 6 skips "Date: "; for example "Date: Tue, 05 Mar 2024 9:05:07 GMT\r\n"
            // becomes "Date: <date>\r\n".
            reply.replace(date + 6, end - date - 6, "<date>");
        }
        return reply;
    }

    std::unique_ptr<CRecordingActor> actor;

private:
    int m_ends[2] = {-1, -1};
};

TEST_F(CHttpActorTest, BackToBackRequestsAreAnsweredInOrder)
{
    // Two requests in a single read, the second with a lower-case method and no headers at all.
    Feed("GET /var/a HTTP/1.1\r\nHost: localhost\r\n\r\nget /b?x=1 HTTP/1.1\r\n\r\n");
    ASSERT_EQ(actor->requests.size(), 2u);
    EXPECT_EQ(actor->requests[0].path, "/var/a");
    EXPECT_EQ(actor->requests[1].path, "/b?x=1"); // the method's letter case does not matter
    // Both replies come back in request order, each with Content-Length 10 ("got /var/a" and "got
    // /b?x=1").
    EXPECT_EQ(WithoutDate(Replies()), "HTTP/1.1 200 OK\r\nDate: <date>\r\nConnection: Keep-Alive\r\nContent-Type: "
                                      "text/html\r\nContent-Length: 10\r\n\r\ngot /var/aHTTP/1.1 200 OK\r\nDate: "
                                      "<date>\r\nConnection: Keep-Alive\r\nContent-Type: text/html\r\nContent-Length: "
                                      "10\r\n\r\ngot /b?x=1");
}

TEST_F(CHttpActorTest, RequestsSplitAtEveryByteAreReadTheSame)
{
    // The tab-led line continues X-Long's value, and Content-Length 11 is exactly "print('hi')"; a
    // second request follows straight after the body.
    const std::string request = "POST /lua/f HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nX-Long: a\r\n\tb\r\n"
                                "Content-Length: 11\r\n\r\nprint('hi')GET / HTTP/1.0\r\n\r\n";
    // Feeding one byte at a time tests that every parsing state survives a break at any position.
    for (char c : request)
    {
        Feed(std::string(1, c));
    }
    ASSERT_EQ(actor->requests.size(), 2u);
    EXPECT_EQ(actor->requests[0].method, "POST");
    EXPECT_EQ(actor->requests[0].path, "/lua/f");
    EXPECT_EQ(actor->requests[0].body, "print('hi')");
    EXPECT_TRUE(actor->requests[0].nulAfterBody);
    // Header names are stored lower case, and the folded value joins "a" and "b" without the tab,
    // giving "ab".
    EXPECT_EQ(actor->requests[0].headers.at("x-long"), "ab");
    EXPECT_EQ(actor->requests[1].method, "GET");
}

TEST_F(CHttpActorTest, PostBodyOverSeveralReadsIsDeliveredOnceWhole)
{
    // 5002 bytes with a NUL near the end, so the body's length comes from Content-Length, not from
    // a terminator.
    const std::string body = std::string(5000, 'q') + std::string("\0z", 2);
    Feed("POST /lua/run HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 10));
    Feed(body.substr(10, 4000));
    // 4010 of the 5002 bytes have arrived, so nothing has been delivered yet.
    EXPECT_TRUE(actor->requests.empty());
    Feed(body.substr(4010));
    ASSERT_EQ(actor->requests.size(), 1u);
    EXPECT_EQ(actor->requests[0].body, body);
    EXPECT_TRUE(actor->requests[0].nulAfterBody);
}

TEST_F(CHttpActorTest, PostWithContentLengthZeroHasAnEmptyBody)
{
    // With Content-Length 0 the request is delivered at the blank line, with an empty
    // NUL-terminated body.
    Feed("POST /lua/f HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
    ASSERT_EQ(actor->requests.size(), 1u);
    EXPECT_EQ(actor->requests[0].body, "");
    EXPECT_TRUE(actor->requests[0].nulAfterBody);
}

TEST_F(CHttpActorTest, RepeatedHeaderKeepsTheLastValueAndNamesAreLowerCase)
{
    Feed("GET / HTTP/1.1\r\nX-Name: one\r\nx-NAME:   \t two \r\nEmpty:\r\n\r\n");
    ASSERT_EQ(actor->requests.size(), 1u);
    // Both names differ only in case, so the later value wins; leading spaces and tabs are dropped
    // but the trailing space is kept.
    EXPECT_EQ(actor->requests[0].headers.at("x-name"), "two ");
    EXPECT_EQ(actor->requests[0].headers.at("empty"), "");
}

TEST_F(CHttpActorTest, EmptyLinesBeforeARequestAreSkipped)
{
    Feed("\r\n\r\nGET /x HTTP/1.1\r\n\r\n");
    ASSERT_EQ(actor->requests.size(), 1u);
    EXPECT_EQ(actor->requests[0].path, "/x");
}

TEST_F(CHttpActorTest, ReplyHeaderIsWrittenExactly)
{
    // The extra headers come after Content-Length sorted by name, so X-A precedes X-B although it
    // was given second; the status is written as given.
    actor->ReplyWithHeaders("200", "abc", 3, false, {{"X-B", "2"}, {"X-A", "1"}});
    actor->Reply("404 Not Found", "", 0, true);
    EXPECT_EQ(WithoutDate(Replies()),
              "HTTP/1.1 200\r\nDate: <date>\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: "
              "3\r\nX-A: 1\r\nX-B: 2\r\n\r\nabcHTTP/1.1 404 Not Found\r\nDate: <date>\r\nConnection: "
              "Keep-Alive\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n");
}

TEST_F(CHttpActorTest, AContentTypeHeaderTakesThePlaceOfTheDefaultOne)
{
    // The given Content-Type replaces the default in the default's place, not among the extra
    // headers.
    actor->ReplyWithHeaders("200", "", 0, false, {{"X-A", "1"}, {"Content-Type", "text/plain; charset=UTF-8"}});
    EXPECT_EQ(WithoutDate(Replies()), "HTTP/1.1 200\r\nDate: <date>\r\nConnection: close\r\nContent-Type: text/plain; "
                                      "charset=UTF-8\r\nContent-Length: 0\r\nX-A: 1\r\n\r\n");
}

TEST(CHttpActorDateTest, DateHasNoLeadingZeroOnTheHour)
{
    std::tm time{};
    time.tm_year = 2024 - 1900;
    // tm_mon counts from zero, so 2 is March and 11 below is December; timegm reads the fields as
    // UTC.
    time.tm_mon = 2;
    time.tm_mday = 5;
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 7;
    // The hour has no leading zero (9), while the minutes and seconds keep two digits.
    EXPECT_EQ(CHttpActor::FormatDate(timegm(&time)), "Tue, 05 Mar 2024 9:05:07 GMT");
    time.tm_mon = 11;
    time.tm_mday = 31;
    time.tm_hour = 23;
    EXPECT_EQ(CHttpActor::FormatDate(timegm(&time)), "Tue, 31 Dec 2024 23:05:07 GMT");
}

struct HostCase
{
    std::string headers;
    bool allowed;
};

class CHttpActorHostTest : public CHttpActorTest, public ::testing::WithParamInterface<HostCase>
{};

TEST_P(CHttpActorHostTest, OnlyLoopbackHostsAndOriginsAreServed)
{
    // The header lines are followed by the blank line that ends the request.
    Feed("GET /var/x HTTP/1.1\r\n" + GetParam().headers + "\r\n");
    EXPECT_EQ(actor->requests.size(), GetParam().allowed ? 1u : 0u);
    const std::string reply = Replies();
    if (GetParam().allowed)
    {
        EXPECT_EQ(reply.compare(0, 15, "HTTP/1.1 200 OK"), 0) << reply;
        // An allowed request is answered and the connection stays open; a refused one gets 403 and
        // its socket is closed once the reply is sent.
        EXPECT_FALSE(actor->IsClosingAfterSending());
    }
    else
    {
        EXPECT_EQ(reply.compare(0, 22, "HTTP/1.1 403 Forbidden"), 0) << reply;
        EXPECT_EQ(actor->GetSocket(), platform::INVALID_SOCKET_HANDLE) << "closed once the refusal was sent";
    }
}

// Accepted: no Host at all, localhost in any case with or without a port, any 127.x.y.z, [::1],
// and an http Origin on a loopback host. Refused: other names, names that only begin with a
// loopback name, private addresses, a port with trailing letters, Origin null, and https Origins.
INSTANTIATE_TEST_SUITE_P(
    Hosts, CHttpActorHostTest,
    ::testing::Values(
        HostCase{"", true}, HostCase{"Host: localhost\r\n", true}, HostCase{"Host: LOCALHOST:8080\r\n", true},
        HostCase{"Host: 127.0.0.1:1\r\n", true}, HostCase{"Host: 127.1.2.3\r\n", true},
        HostCase{"Host: [::1]:80\r\n", true}, HostCase{"Host: localhost\r\nOrigin: http://localhost:3000\r\n", true},
        HostCase{"Origin: http://127.0.0.1\r\n", true}, HostCase{"Host: evil.example\r\n", false},
        HostCase{"Host: localhost.evil.example\r\n", false}, HostCase{"Host: 127.0.0.1.nip.io\r\n", false},
        HostCase{"Host: 192.168.1.20:8080\r\n", false}, HostCase{"Host: 127.0.0.1:80x\r\n", false},
        HostCase{"Host: localhost\r\nOrigin: http://evil.example\r\n", false},
        HostCase{"Host: localhost\r\nOrigin: null\r\n", false}, HostCase{"Origin: https://localhost\r\n", false}));

struct BadRequest
{
    const char *name;
    std::string bytes;
    const char *status;
};

class CHttpActorBadRequestTest : public CHttpActorTest, public ::testing::WithParamInterface<BadRequest>
{};

TEST_P(CHttpActorBadRequestTest, IsAnsweredWithAnErrorAndTheConnectionClosed)
{
    Feed(GetParam().bytes);
    // The bytes after the bad request are not read as a second request, so requests stays empty.
    Feed("GET /after HTTP/1.1\r\n\r\n"); // nothing more is read from such a connection
    EXPECT_TRUE(actor->requests.empty());
    const std::string reply = Replies();
    // The status line must match exactly, up to the first CRLF.
    EXPECT_EQ(reply.substr(0, reply.find("\r\n")), std::string("HTTP/1.1 ") + GetParam().status);
    EXPECT_NE(reply.find("Connection: close"), std::string::npos);
    EXPECT_EQ(actor->GetSocket(), platform::INVALID_SOCKET_HANDLE);
}

// Several cases stop mid-line with no line break at all, so their error must come from the length
// alone, before the request is complete.
INSTANTIATE_TEST_SUITE_P(
    Requests, CHttpActorBadRequestTest,
    ::testing::Values(
        BadRequest{"OtherMethod", "PUT / HTTP/1.1\r\n\r\n", "405 Method Not Allowed"},
        BadRequest{"EndlessMethod", std::string(100, 'G'), "405 Method Not Allowed"},
        BadRequest{"CrWithoutLf", "GET / HTTP/1.1\rX", "400 Bad Request"},
        BadRequest{"LineBreakInPath", "GET /a\r\n\r\n", "400 Bad Request"},
        BadRequest{"HeaderCrWithoutLf", "GET / HTTP/1.1\r\nA: b\rc\r\n\r\n", "400 Bad Request"},
        BadRequest{"FoldBeforeAnyHeader", "GET / HTTP/1.1\r\n folded\r\n\r\n", "400 Bad Request"},
        BadRequest{"PostWithoutLength", "POST /lua/f HTTP/1.1\r\n\r\nbody", "411 Length Required"},
        BadRequest{"NegativeLength", "POST /lua/f HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "400 Bad Request"},
        BadRequest{"UnreadableLength", "POST /lua/f HTTP/1.1\r\nContent-Length: ten\r\n\r\n", "400 Bad Request"},
        BadRequest{"OversizedLength", "POST /lua/f HTTP/1.1\r\nContent-Length: 999999999\r\n\r\n",
                   "413 Payload Too Large"},
        BadRequest{"LongPath", "GET /" + std::string(9000, 'p'), "414 URI Too Long"},
        BadRequest{"LongProtocol", "GET / " + std::string(100, 'H'), "400 Bad Request"},
        BadRequest{"LongHeaderLine", "GET / HTTP/1.1\r\nX: " + std::string(9000, 'h'),
                   "431 Request Header Fields Too Large"},
        BadRequest{"ManyHeaderLines",
                   [] {
                       // 101 header lines, X0 to X100, with no closing blank line, so the header
                       // block never ends and the error comes from the number of lines.
                       std::string bytes = "GET / HTTP/1.1\r\n";
                       for (int i = 0; i < 101; ++i)
                       {
                           bytes += "X" + std::to_string(i) + ": v\r\n";
                       }
                       return bytes;
                   }(),
                   "431 Request Header Fields Too Large"},
        BadRequest{"LongFoldedHeader",
                   "GET / HTTP/1.1\r\nX: " + std::string(8000, 'a') + "\r\n " + std::string(500, 'b') + "\r\n\r\n",
                   "431 Request Header Fields Too Large"}),
    [](const ::testing::TestParamInfo<BadRequest> &info) { return info.param.name; });

} // namespace
