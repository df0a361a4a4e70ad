// An actor that reads HTTP/1.1 requests as they arrive, hands each GET or POST to its handler and writes
// the replies. The debug server's actor derives from it and answers the requests.
#pragma once

#include "net/CActor.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace tavmere
{

// The server is for the author's own browser and tools on this machine: a request whose Host header is not
// a loopback name or address, or whose Origin names anything but such a host, is answered "403 Forbidden"
// and the connection closed, so no web page can drive the engine (DNS rebinding, cross-site POST). Request
// lines, headers and bodies have size limits; a request beyond them, or one that cannot be read, is answered
// with a 4xx status and the connection closed.
class CHttpActor : public CActor
{
public:
    enum PARSE_STATE
    {
        PARSE_RESET = 0,
        PARSE_METHOD = 1,
        PARSE_PATH = 2,
        PARSE_PROTOCOL = 3,
        PARSE_HEADERS = 4,
        PARSE_COMPLETE = 5,
    };

    static constexpr size_t kMaxMethod = 16;
    static constexpr size_t kMaxPath = 8 * 1024;
    static constexpr size_t kMaxProtocol = 64;
    static constexpr size_t kMaxHeaderLine = 8 * 1024;
    static constexpr size_t kMaxHeaderLines = 100;
    static constexpr int32_t kMaxBody = 16 * 1024 * 1024;

    CHttpActor(platform::SocketHandle socket, const std::string &peerAddress);
    ~CHttpActor() override = default;

    // Parses the bytes; never asks to close (the client closes, or a refused request closes after its reply).
    bool OnReceive(const char *data, uint32_t length) override;

    // "200 OK" with keep-alive.
    virtual void ReplyOk(const char *data, uint32_t length);
    // Queues "HTTP/1.1 <status>", Date, Connection ("Keep-Alive" or "close"), Content-Type (text/html unless
    // the headers give "Content-Type"), Content-Length, the other given headers in name order, a blank line
    // and the data.
    virtual void ReplyWithHeaders(const std::string &status, const char *data, uint32_t length, bool keepAlive,
                                  const std::map<std::string, std::string> &headers);
    virtual void Reply(const std::string &status, const char *data, uint32_t length, bool keepAlive);
    // The request target as sent (path and query), not decoded.
    virtual void OnGet(const std::string &path) = 0;
    // The body is followed by a NUL.
    virtual void OnPost(const std::string &path, const char *body, uint32_t length) = 0;

    // Walks the bytes. True when the request could not be read or was refused (its reply is then queued
    // and the connection closes after it); the rest of such a read is ignored. A complete request beyond the
    // frame's allowance is not answered yet: it and the bytes after it are held for the next frame.
    bool Parse(const char *data, uint32_t length);
    bool HasHeldInput() const override { return m_holding; }
    bool ResumeHeldInput() override;

    // The Date value of a reply: "Sun, 06 Nov 1994 8:49:37 GMT" (the hour without a leading zero).
    static std::string FormatDate(std::time_t time);

    // The request headers read so far (lower-case names; a repeated name keeps its last value).
    const std::map<std::string, std::string> &GetHeaders() const { return m_headers; }
    int GetParseState() const { return m_parseState; }

protected:
    // The Host and Origin checks; false refuses the request.
    virtual bool IsAllowedRequest() const;

private:
    // Keeps data[from, length) for ResumeHeldInput.
    void HoldInput(const char *data, uint32_t from, uint32_t length);
    void ResetRequest();
    void EndHeaderBlock();
    // Queues an error reply and closes the connection after it; returns true for Parse to pass on.
    bool Refuse(const char *status);

    int m_parseState = PARSE_RESET;
    std::string m_method;
    bool m_isPost = false;
    std::string m_path;
    std::string m_protocol;
    bool m_crSeen = false;
    std::string m_currentLine;
    std::vector<std::string> m_headerLines;
    std::map<std::string, std::string> m_headers;
    int32_t m_contentLength = 0;
    uint32_t m_bodyReceived = 0;
    std::string m_body;
    // A complete request waits for the next frame, with the bytes read after it.
    bool m_holding = false;
    std::string m_heldInput;
};

// Whether a Host value names this machine: "localhost", an address in 127.0.0.0/8 or [::1], with an optional
// port. Letter case is ignored.
bool IsLoopbackHost(const std::string &host);

} // namespace tavmere
