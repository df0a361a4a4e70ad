// HTTP/1.1 requests and the incremental response reader.
#include "net/CHttpSocket.h"

#include "files/GameFiles.h"
#include "foundation/Log.h"
#include "foundation/StringUtil.h"
#include "net/CUrl.h"
#include "platform/CTimer.h"
#include "platform/Directory.h"
#include "platform/TemporaryFile.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace tavmere
{
namespace
{

// True when the text holds a CR or an LF anywhere. Either one would end a request line early, so
// SendRequest refuses a target or header that has one.
bool HoldsLineBreak(const std::string &text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

// The host as a Host line or a URL writes it: an IPv6 address in brackets.
std::string HostForText(const std::string &host)
{
    // Any colon is taken as an IPv6 literal, since a host name or IPv4 address holds none: "::1"
    // becomes "[::1]" and "localhost" stays as it is.
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// A chunk-size line (with its CR LF): hexadecimal digits, then blanks, an extension after ";" (ignored) or the
// line's end. False for a line without digits, with anything else after them, or a size beyond 32 bits: such a
// line is a damaged answer, never the last chunk.
bool ReadChunkSize(const std::string &line, uint32_t &size)
{
    // The value is summed in 64 bits so the check below sees the step past 32 bits before it could
    // wrap. "1A\r\n" gives 26, while "100000000" is refused at its ninth digit.
    uint64_t value = 0;
    size_t at = 0;
    for (; at < line.size() && std::isxdigit(static_cast<unsigned char>(line[at])) != 0; ++at)
    {
        value = value * 16 + static_cast<uint64_t>(DigitValue(static_cast<unsigned char>(line[at])));
        if (value > 0xFFFFFFFFull)
        {
            return false;
        }
    }
    // A line with no leading hex digit, such as "\r\n" or ";x\r\n", is refused rather than read as
    // size 0, which would end the body.
    if (at == 0)
    {
        return false;
    }
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
    {
        ++at;
    }
    // After the digits and blanks only ';' or the CR may come, so "1A x\r\n" is refused.
    if (at < line.size() && line[at] != ';' && line[at] != '\r')
    {
        return false;
    }
    size = static_cast<uint32_t>(value);
    return true;
}

// A "content-length" value: decimal digits between blanks. A value past 64 bits reads as the largest, which
// every size limit refuses. False when it is not a number.
bool ReadContentLength(const std::string &value, uint64_t &length)
{
    const size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos)
    {
        return false;
    }
    size_t at = first;
    length = 0;
    for (; at < value.size() && value[at] >= '0' && value[at] <= '9'; ++at)
    {
        const uint64_t digit = static_cast<uint64_t>(value[at] - '0');
        // The value saturates instead of wrapping. Once length * 10 + digit would pass UINT64_MAX
        // it stays there, so a 30-digit length is refused by the size limit rather than wrapping
        // to a small number.
        length = length > (UINT64_MAX - digit) / 10 ? UINT64_MAX : length * 10 + digit;
    }
    // Digits are required and only blanks may follow them: " 12 " passes, while "-5" and "12abc"
    // fail.
    return at != first && value.find_first_not_of(" \t", at) == std::string::npos;
}

// In the same unit as GetTimeout, which Receive compares differences against. Unsigned subtraction
// keeps a difference right across a wrap of the counter.
uint32_t Now()
{
    return CTimer::GetInstance()->GetTime();
}

} // namespace

// A port of 0 is turned into 80 before the base connection sees it.
CHttpSocket::CHttpSocket(const std::string &host, uint16_t port) : CClientSocket(host, port == 0 ? 80 : port) {}

// m_https is set after delegation, and the connection itself is not told about it. SendRequest
// refuses every request instead.
CHttpSocket::CHttpSocket(const CUrl &url) : CHttpSocket(url.GetHost(), url.GetPort())
{
    m_https = url.IsHttps();
}

CHttpSocket::~CHttpSocket()
{
    // Reset(false) closes and deletes an unfinished download's temporary file, so destroying the
    // socket mid-download leaves the old target file as it was.
    Reset(false);
}

bool CHttpSocket::Request(const std::string &path, const char *body, uint32_t length)
{
    // The redirect count starts over only on a caller's request. FollowRedirect calls SendRequest
    // directly, so its hops add up toward m_maxRedirects.
    m_redirects = 0;
    return SendRequest(path, body, length);
}

bool CHttpSocket::SendRequest(const std::string &path, const char *body, uint32_t length)
{
    // Like every failure here, this returns true with the code recorded and nothing queued.
    if (m_https)
    {
        Log(LOG_ERROR, "HTTP: https:// addresses are not supported (no TLS); nothing was sent to %s",
            GetHost().c_str());
        RecordError(ERROR_HTTPS, 0);
        return true;
    }
    // A path without a leading slash gets one: "index.html" becomes "/index.html". Later,
    // ResolveLocation relies on m_target starting with '/'.
    const std::string target = !path.empty() && path[0] == '/' ? path : "/" + path;
    // A CR or LF in the target or in any header name or value would let the text start a new
    // header or request, so the whole request is refused before anything is queued.
    bool unsafe = HoldsLineBreak(target);
    std::string headerLines;
    for (const auto &header : m_extraHeaders)
    {
        unsafe = unsafe || HoldsLineBreak(header.first) || HoldsLineBreak(header.second);
        headerLines += header.first + ": " + header.second + "\r\n";
    }
    if (unsafe)
    {
        Log(LOG_ERROR, "HTTP: request to %s refused: its path or a header holds a line break", GetHost().c_str());
        RecordError(ERROR_UNSAFE_REQUEST, 0);
        return true;
    }
    // The body pointer alone picks the method: a non-null body of length 0 is still a POST, with
    // "Content-Length: 0".
    std::string text = body != nullptr ? "POST " : "GET ";
    text += target + " HTTP/1.1\r\nHost: " + HostForText(GetHost()) + "\r\nUser-Agent: " + m_userAgent +
            "\r\nConnection: Keep-Alive\r\nCache-Control: no-cache\r\n";
    if (body != nullptr)
    {
        text += "Content-Length: " + std::to_string(length) + "\r\n";
    }
    text += headerLines + "\r\n";
    // The buffer holds the header text directly followed by the body bytes, handed to Send as one
    // piece.
    const uint64_t total = text.size() + (body != nullptr ? length : 0u);
    std::unique_ptr<char[]> buffer(new char[total]);
    std::memcpy(buffer.get(), text.data(), text.size());
    if (body != nullptr && length != 0)
    {
        std::memcpy(buffer.get() + text.size(), body, length);
    }
    // Send, like this method, returns true on failure. Only a queued request updates the method,
    // target and header clock that the response reader uses.
    if (Send(std::move(buffer), static_cast<uint32_t>(total)))
    {
        return true;
    }
    m_wasPost = body != nullptr;
    m_target = target;
    // With the clock stopped, the next Receive starts timing the header from its own first call,
    // not from when the request was queued.
    m_headerClockRunning = false;
    return false;
}

bool CHttpSocket::ReadResponseBytes(std::unique_ptr<char[]> &buffer, uint32_t &length, bool &closed)
{
    closed = false;
    length = 0;
    if (CClientSocket::Receive(buffer, &length, 0))
    {
        return true;
    }
    // No buffer together with STATE_NONE is taken as the peer having closed. No buffer in any
    // other state means nothing has arrived yet.
    closed = !buffer && GetState() == STATE_NONE;
    return false;
}

void CHttpSocket::Fail(int code)
{
    // Reset runs before Close, so a partial download file is deleted and the old target kept.
    RecordError(code, 0);
    Reset(false);
    // Where the failed response ends is unknown: the connection cannot carry another one.
    Close();
}

bool CHttpSocket::Receive(std::unique_ptr<char[]> &buffer, uint32_t *length)
{
    // Both outputs are cleared first. A buffer or a non-zero length appears only on the call that
    // completes the response.
    buffer.reset();
    if (length != nullptr)
    {
        *length = 0;
    }
    // A fresh response (after construction, a failure or Reset(false)) starts clean. Reset(true)
    // after a delivered response already leaves RESPONSE_HEADER, so the leftover bytes it keeps
    // are not discarded here.
    if (m_responseState == RESPONSE_IDLE)
    {
        Reset(false);
        m_responseState = RESPONSE_HEADER;
    }
    if (!m_headerClockRunning)
    {
        // The callers read only once the request is sent: the answer's header is waited for from here.
        m_headerStart = Now();
        m_headerClockRunning = true;
    }
    // Everything that has arrived is used, many small chunks included, up to the call's share of bytes.
    uint64_t readThisCall = 0;
    // Each Advance does one stage: one read, the header, a body slice or a chunk step. The byte
    // budget is checked after a read, so one call may pass kReadPerCall by up to a single read.
    for (;;)
    {
        const STEP step = Advance(buffer, length, readThisCall);
        if (step == STEP::FAILED)
        {
            return true;
        }
        // Checked after every step, but only while the header is incomplete. The body is bounded
        // by the base connection's silence time-out instead.
        if (m_responseState == RESPONSE_HEADER && m_headerClockRunning && GetTimeout() != 0 &&
            Now() - m_headerStart >= GetTimeout())
        {
            // A server that trickles its header never lets the connection fall silent: the header as a whole
            // has the time-out.
            Log(LOG_ERROR, "HTTP: no complete answer from %s within %u ms", GetHost().c_str(), GetTimeout());
            Fail(ERROR_RECEIVE_TIMEOUT);
            return true;
        }
        // WAITING, DONE or a spent budget ends the call with false. The next frame's call resumes
        // from the saved state.
        if (step != STEP::GOING || readThisCall >= kReadPerCall)
        {
            return false;
        }
    }
}

CHttpSocket::STEP CHttpSocket::Advance(std::unique_ptr<char[]> &buffer, uint32_t *length, uint64_t &readThisCall)
{
    // Set only once every pending byte is used, so the read below never overwrites bytes still to
    // be parsed.
    if (m_needsMoreData)
    {
        m_pending = nullptr;
        m_pendingLength = 0;
        std::unique_ptr<char[]> data;
        uint32_t count = 0;
        bool closed = false;
        if (ReadResponseBytes(data, count, closed))
        {
            // The base connection has already recorded its code; only the time-out gets a log line
            // here.
            if (GetErrorCode() == ERROR_RECEIVE_TIMEOUT)
            {
                Log(LOG_ERROR, "HTTP: %s sent nothing for %u ms", GetHost().c_str(), GetTimeout());
            }
            // Unlike Fail, this keeps the connection's own error code and does not call Close.
            Reset(false);
            return STEP::FAILED;
        }
        if (closed)
        {
            // Every state but a complete response means bytes are missing; a body shorter than its
            // content length included, which must never pass for a whole body.
            Fail(ERROR_CLOSED_EARLY);
            return STEP::FAILED;
        }
        // An empty read with the connection still open: the frame ends and the next Receive tries
        // again.
        if (!data)
        {
            return STEP::WAITING;
        }
        readThisCall += count;
        // m_pending points into the buffer that m_received owns, which keeps it alive until the
        // next read or a Reset(false).
        m_pending = data.get();
        m_pendingLength = count;
        // The bytes before these have all been used (header and chunk lines and bodies are copied out).
        m_received.clear();
        m_received.push_back(std::move(data));
    }

    // Header bytes are collected into m_headerText across reads until the blank line that ends the
    // block. Any bytes still owed from a previous chunked response's closing CR LF are dropped
    // first.
    if (m_responseState == RESPONSE_HEADER)
    {
        // The CR LF that closed the last chunk of the previous response may arrive with this one.
        while (m_skipAfterChunk > 0 && m_pendingLength > 0 && m_headerText.empty())
        {
            --m_skipAfterChunk;
            ++m_pending;
            --m_pendingLength;
        }
        if (m_headerText.empty())
        {
            // m_matcher counts down the characters of CR LF CR LF still expected. "...\r\n\r\n"
            // walks 4, 3, 2, 1, 0, while "\r\nX" falls back to 4.
            m_matcher = 4;
        }
        while (m_pendingLength > 0 && m_matcher != 0)
        {
            const char c = *m_pending++;
            --m_pendingLength;
            m_headerText += c;
            switch (m_matcher)
            {
            case 4:
                m_matcher = c == '\r' ? 3 : 4;
                break;
            case 3:
                m_matcher = c == '\n' ? 2 : 4;
                break;
            case 2:
                m_matcher = c == '\r' ? 1 : 4;
                break;
            default:
                m_matcher = c == '\n' ? 0 : 4;
                break;
            }
            // The 64 KiB limit is checked per byte, so an endless header fails as soon as it
            // passes the limit, not at its end.
            if (m_headerText.size() > kMaxHeaderBlock)
            {
                Fail(ERROR_HEADER_TOO_LARGE);
                return STEP::FAILED;
            }
        }
        if (m_matcher != 0)
        {
            m_needsMoreData = true;
            return STEP::GOING;
        }
        // Bytes left after the blank line are the start of the body and stay pending for the
        // stages below.
        m_needsMoreData = m_pendingLength == 0;
        if (ParseHeaderBlock())
        {
            return STEP::FAILED;
        }
        // A redirect has queued a new request. Reading must wait until the caller flushes it.
        if (m_responseState == RESPONSE_IDLE)
        {
            return STEP::WAITING; // redirected: the new request is sent before its answer is read
        }
        // The header ended exactly at the end of the read while a body is still due, so the next
        // step reads.
        if (m_pendingLength == 0 && m_responseState != RESPONSE_COMPLETE)
        {
            return STEP::GOING;
        }
    }

    if (m_responseState == RESPONSE_BODY && m_pendingLength > 0)
    {
        // The take is capped at the bytes the body still lacks, so bytes of a following response
        // stay pending. For example, with length 10, 4 received and 20 pending, 6 are taken and 14
        // remain.
        const uint64_t missing = m_contentLength - m_bodyReceived;
        const uint32_t take = m_pendingLength > missing ? static_cast<uint32_t>(missing) : m_pendingLength;
        const int stored = StoreBody(m_pending, take);
        if (stored != 0)
        {
            // A positive code from StoreBody (the size limit) is kept. A file failure (-1) becomes
            // ERROR_STORE_PART when bytes remain after the take, and ERROR_STORE_WHOLE otherwise.
            Fail(stored > 0 ? stored : (take < m_pendingLength ? ERROR_STORE_PART : ERROR_STORE_WHOLE));
            return STEP::FAILED;
        }
        m_pending += take;
        m_pendingLength -= take;
        m_bodyReceived += take;
        m_needsMoreData = m_pendingLength == 0;
        // Bytes after the body remain in m_pending; Reset(true) in DeliverResponse keeps their
        // buffer for the next response.
        if (m_bodyReceived >= m_contentLength)
        {
            m_responseState = RESPONSE_COMPLETE;
        }
    }

    if (m_responseState == RESPONSE_CHUNKED)
    {
        while (m_skipAfterChunk > 0 && m_pendingLength > 0)
        {
            --m_skipAfterChunk;
            ++m_pending;
            --m_pendingLength;
        }
        // The CR LF was cut between two reads, so the rest of it is skipped at the start of the
        // next one.
        if (m_skipAfterChunk > 0)
        {
            m_needsMoreData = true;
            return STEP::GOING;
        }
        if (m_chunkRemaining == 0)
        {
            if (m_chunkSizeLine.empty())
            {
                // 2 means waiting for CR; 1 means a CR was seen and an LF must follow, or it goes
                // back to 2; 0 means the line is complete. "1A;x\r\n" ends at its LF.
                m_matcher = 2;
            }
            while (m_pendingLength > 0 && m_matcher != 0)
            {
                const char c = *m_pending++;
                --m_pendingLength;
                m_chunkSizeLine += c;
                m_matcher = m_matcher == 2 ? (c == '\r' ? 1 : 2) : (c == '\n' ? 0 : 2);
                // The line is capped at kMaxChunkSizeLine, so a size line that never ends cannot
                // grow without bound.
                if (m_chunkSizeLine.size() > kMaxChunkSizeLine)
                {
                    Fail(ERROR_BAD_CHUNK);
                    return STEP::FAILED;
                }
            }
            if (m_matcher != 0)
            {
                m_needsMoreData = true;
                return STEP::GOING;
            }
            uint32_t size = 0;
            if (!ReadChunkSize(m_chunkSizeLine, size))
            {
                Log(LOG_ERROR, "HTTP: damaged answer from %s: a chunk's size line is not a size", GetHost().c_str());
                Fail(ERROR_BAD_CHUNK);
                return STEP::FAILED;
            }
            m_chunkSizeLine.clear();
            // A size of 0 ends the body, while any other size starts a chunk of that many data
            // bytes.
            if (size == 0)
            {
                // The last chunk: the CR LF after its line ends the body (trailer fields are not read).
                m_skipAfterChunk = 2;
                // Whatever part of the final CR LF has not arrived yet is skipped at the start of
                // the next response's header.
                while (m_skipAfterChunk > 0 && m_pendingLength > 0)
                {
                    --m_skipAfterChunk;
                    ++m_pending;
                    --m_pendingLength;
                }
                m_responseState = RESPONSE_COMPLETE;
                m_needsMoreData = true;
            }
            else
            {
                m_chunkRemaining = size;
                m_needsMoreData = m_pendingLength == 0;
            }
        }
        else
        {
            // The take is capped at what the current chunk still lacks; a chunk may span many
            // reads.
            const uint32_t take = std::min(m_pendingLength, m_chunkRemaining);
            if (take > 0)
            {
                const int stored = StoreBody(m_pending, take);
                if (stored != 0)
                {
                    // ERROR_STORE_CHUNK_END is used when these bytes finish the chunk with more
                    // pending after it, and ERROR_STORE_CHUNK otherwise.
                    Fail(stored > 0 ? stored
                                    : (m_pendingLength > m_chunkRemaining ? ERROR_STORE_CHUNK_END : ERROR_STORE_CHUNK));
                    return STEP::FAILED;
                }
            }
            m_chunkRemaining -= take;
            m_pending += take;
            m_pendingLength -= take;
            // The chunk's closing CR LF, which may be cut between two reads, is stepped over next.
            m_skipAfterChunk = m_chunkRemaining == 0 ? 2 : 0;
            // When bytes remain, the next Advance call handles the CR LF and the next size line
            // from them.
            m_needsMoreData = m_pendingLength == 0;
        }
    }

    // Reached from every stage, including a 204, 304 or zero length, where the header alone
    // completes the response.
    if (m_responseState == RESPONSE_COMPLETE)
    {
        return DeliverResponse(buffer, length) ? STEP::FAILED : STEP::DONE;
    }
    return STEP::GOING;
}

bool CHttpSocket::ParseHeaderBlock()
{
    // The headers are rebuilt wholly from m_headerText, which ends with the blank line.
    m_responseHeaders.clear();
    const char *text = m_headerText.c_str();
    // The status text runs from after the first blank up to the CR. For "HTTP/1.1 404 Not
    // Found\r\n" it is "404 Not Found", which DecimalToInt turns into m_statusCode.
    const char *blank = ScanToDelimiter(text, ' ', SJIS, nullptr);
    const char *afterBlank = *blank == ' ' ? blank + 1 : blank;
    std::string statusText;
    const char *cr = ScanToDelimiter(afterBlank, '\r', SJIS, &statusText);
    m_statusCode = DecimalToInt(statusText);
    if (*cr != '\r' || cr[1] != '\n')
    {
        Fail(ERROR_STATUS_LINE);
        return true;
    }
    const char *p = cr + 2;
    std::string name;
    bool haveName = false;
    for (;;)
    {
        if (!haveName)
        {
            std::string prefix;
            const char *colon = ScanToDelimiter(p, ':', SJIS, &prefix);
            // The final blank line holds no colon, so this is where the loop ends.
            if (*colon != ':')
            {
                break;
            }
            // Names are lowered so the lookups below can use fixed lower-case keys.
            name = ToLower(prefix);
            if (name.empty())
            {
                Fail(ERROR_HEADER_NAME);
                return true;
            }
            p = colon + 1;
            haveName = true;
        }
        while (*p == ' ' || *p == '\t')
        {
            ++p;
        }
        std::string value;
        const char *valueEnd = ScanToDelimiter(p, '\r', SJIS, &value);
        if (*valueEnd != '\r' || valueEnd[1] != '\n')
        {
            Fail(ERROR_HEADER_LINE);
            return true;
        }
        // Continuation lines append to the same name. "X: a\r\n b\r\n" gives "ab", since the
        // leading blanks are skipped above.
        m_responseHeaders[name] += value;
        p = valueEnd + 2;
        // A line that begins with a blank or a tab continues the same header.
        haveName = *p == ' ' || *p == '\t';
    }

    const auto location = m_responseHeaders.find("location");
    // Only a GET follows redirects. After a POST, a 3xx answer is read and handed over like any
    // other.
    if (!m_wasPost && (m_statusCode == 301 || m_statusCode == 302 || m_statusCode == 303 || m_statusCode == 307) &&
        location != m_responseHeaders.end())
    {
        // The value is copied because FollowRedirect's Reset clears m_responseHeaders, which would
        // leave a reference into the map dangling.
        const std::string target = location->second;
        return FollowRedirect(target);
    }

    // This is checked before any body byte is stored, so no temporary file is made for the error
    // page.
    if (m_refuseErrorDownloads && !m_downloadFileName.empty() && m_statusCode >= 400)
    {
        Log(LOG_ERROR, "HTTP: status %d: %s is kept as it was", m_statusCode, m_downloadFileName.c_str());
        Fail(ERROR_DOWNLOAD_STATUS);
        return true;
    }

    // Other statuses without a length or chunking fail below with ERROR_NO_LENGTH.
    if (m_statusCode == 204 || m_statusCode == 304)
    {
        // These answers never carry a body, and servers send them without a length.
        m_responseState = RESPONSE_COMPLETE;
        return false;
    }
    const auto contentLength = m_responseHeaders.find("content-length");
    if (contentLength != m_responseHeaders.end())
    {
        uint64_t length = 0;
        if (!ReadContentLength(contentLength->second, length))
        {
            Fail(ERROR_BAD_LENGTH);
            return true;
        }
        // For example, a memory response announcing 70000000 bytes passes the 64 MiB limit and is
        // refused before a single byte is stored.
        const uint32_t limit = m_downloadFileName.empty() ? kMaxMemoryBody : kMaxDownloadBody;
        if (length > limit)
        {
            // Never read in part and passed off as the whole body.
            Log(LOG_ERROR, "HTTP: the answer from %s announces %llu bytes, more than the %u this request may take",
                GetHost().c_str(), static_cast<unsigned long long>(length), limit);
            Fail(ERROR_BODY_TOO_LARGE);
            return true;
        }
        m_contentLength = length;
        m_responseState = length == 0 ? RESPONSE_COMPLETE : RESPONSE_BODY;
        return false;
    }
    const auto encoding = m_responseHeaders.find("transfer-encoding");
    if (encoding != m_responseHeaders.end())
    {
        // The value must be exactly "chunked": "Chunked" or "gzip, chunked" fail.
        if (encoding->second != "chunked")
        {
            Fail(ERROR_TRANSFER_ENCODING);
            return true;
        }
        m_responseState = RESPONSE_CHUNKED;
        m_chunkRemaining = 0;
        return false;
    }
    // A body that ends only when the connection closes is not read.
    Fail(ERROR_NO_LENGTH);
    return true;
}

std::string CHttpSocket::ResolveLocation(const std::string &location) const
{
    const std::string::size_type scheme = location.find("://");
    if (scheme != std::string::npos && location.find_first_of("/?") > scheme)
    {
        return location;
    }
    if (location.compare(0, 2, "//") == 0)
    {
        return "http:" + location;
    }
    // The base is rebuilt from the current host and port, with port 80 left out.
    std::string base = "http://" + HostForText(GetHost());
    if (GetPort() != 80)
    {
        base += ":" + std::to_string(GetPort());
    }
    if (!location.empty() && location[0] == '/')
    {
        return base + location;
    }
    // For example, with target "/dir/page?q=1", "other" gives "/dir/other" and "?x" gives
    // "/dir/page?x".
    const std::string currentPath = m_target.substr(0, m_target.find('?'));
    if (location.empty() || location[0] == '?')
    {
        return base + currentPath + location;
    }
    return base + currentPath.substr(0, currentPath.rfind('/') + 1) + location;
}

bool CHttpSocket::FollowRedirect(const std::string &location)
{
    const CUrl url(ResolveLocation(location));
    if (url.IsHttps())
    {
        Log(LOG_ERROR, "HTTP: redirect to %s refused: https:// addresses are not supported (no TLS)",
            CUrl::WithoutPassword(location).c_str());
        Fail(ERROR_HTTPS);
        return true;
    }
    // The check comes before the increment: with a limit of 10, the eleventh redirect fails.
    if (m_redirects >= m_maxRedirects)
    {
        Log(LOG_ERROR, "HTTP: more than %d redirects; the last one led to %s", m_maxRedirects,
            CUrl::WithoutPassword(location).c_str());
        Fail(ERROR_TOO_MANY_REDIRECTS);
        return true;
    }
    ++m_redirects;
    // The old connection may point to another host and still hold the rest of this response, so it
    // is dropped before the new request.
    Reset(false);
    Close();
    SetHostAndPort(url.GetHost(), url.GetPort() == 0 ? 80 : url.GetPort());
    // The new request is only queued (and its connection started): the callers flush it on the following
    // frames before they read again, so a redirect never holds the frame.
    return SendRequest(url.GetPathAndQuery(), nullptr, 0);
}

int CHttpSocket::StoreBody(const char *data, uint32_t length)
{
    const uint32_t limit = m_downloadFileName.empty() ? kMaxMemoryBody : kMaxDownloadBody;
    // The sum is taken in 64 bits so it cannot wrap. A memory body at 60 MiB followed by a 5 MiB
    // chunk is refused.
    if (static_cast<uint64_t>(m_bodyStored) + length > limit)
    {
        return ERROR_BODY_TOO_LARGE;
    }
    m_bodyStored += length;
    if (m_downloadFileName.empty())
    {
        m_body.append(data, length);
        return 0;
    }
    // The file is made on the first body byte. An empty body therefore leaves no file, and
    // DeliverResponse fails with ERROR_EMPTY_DOWNLOAD.
    if (m_downloadFile == nullptr)
    {
        // Missing folders on the way are made, as for every file the engine writes; the file's folder is held
        // open until the download is renamed into it, so a folder swapped for a link meanwhile changes nothing.
        m_downloadTarget = HoldGameFileFolder(m_downloadFileName, m_downloadFolder,
                                              m_downloadFolders ? *m_downloadFolders : CGameFolders::OfProcess());
        if (m_downloadTarget.empty())
        {
            Log(LOG_ERROR, "HTTP: download to %s refused: %s", m_downloadFileName.c_str(),
                platform::DescribeOpenFailure(errno).c_str());
            return -1;
        }
        // The temporary file sits beside the target, which ReplaceWithTemporary later swaps it in
        // for.
        m_downloadFile = platform::CreateTemporaryBeside(m_downloadTarget, m_downloadTemporary);
        if (m_downloadFile == nullptr)
        {
            return -1;
        }
    }
    // A short write is treated as a failure; the caller names which step it was.
    if (std::fwrite(data, 1, length, m_downloadFile) != length)
    {
        return -1;
    }
    return 0;
}

bool CHttpSocket::DeliverResponse(std::unique_ptr<char[]> &buffer, uint32_t *length)
{
    if (m_downloadFileName.empty())
    {
        // One byte more holds the NUL. An empty body still yields a non-null buffer, which is how
        // callers see completion.
        buffer.reset(new char[m_body.size() + 1]);
        std::memcpy(buffer.get(), m_body.data(), m_body.size());
        buffer[m_body.size()] = '\0';
        if (length != nullptr)
        {
            *length = static_cast<uint32_t>(m_body.size());
        }
    }
    else
    {
        if (m_downloadFile == nullptr)
        {
            Fail(ERROR_EMPTY_DOWNLOAD);
            return true;
        }
        // The file was new, so the position after the last write is its size. StoreBody's
        // 0x7FFFFFFF limit keeps that size within 32 bits.
        const long size = std::ftell(m_downloadFile);
        const bool written = std::fflush(m_downloadFile) == 0 && size >= 0;
        std::fclose(m_downloadFile);
        m_downloadFile = nullptr;
        // On any failure the temporary file is removed and the old target is left as it was.
        if (!written || !platform::ReplaceWithTemporary(m_downloadTemporary, m_downloadTarget))
        {
            platform::RemoveFile(m_downloadTemporary);
            m_downloadTemporary.clear();
            m_downloadFolder.Close();
            Fail(ERROR_DOWNLOAD_RENAME);
            return true;
        }
        m_downloadTemporary.clear();
        m_downloadFolder.Close();
        if (length != nullptr)
        {
            *length = static_cast<uint32_t>(size);
        }
        // Clearing the name means the next response goes to memory unless SetDownloadFile is
        // called again.
        m_downloadFileName.clear();
    }
    // Keeping the current buffer lets bytes already pending after this response start the next
    // one.
    Reset(true);
    return false;
}

void CHttpSocket::CloseDownloadFile(bool remove)
{
    if (m_downloadFile != nullptr)
    {
        std::fclose(m_downloadFile);
        m_downloadFile = nullptr;
        if (remove)
        {
            platform::RemoveFile(m_downloadTemporary);
        }
        m_downloadTemporary.clear();
        m_downloadFolder.Close();
    }
}

void CHttpSocket::Reset(bool keepCurrent)
{
    // The last buffer may still hold the pending bytes, so Reset(true) keeps it.
    const size_t keep = keepCurrent && !m_received.empty() ? 1 : 0;
    while (m_received.size() > keep)
    {
        m_received.pop_front();
    }
    // An unfinished download is deleted; the file it was to replace stays as it was.
    CloseDownloadFile(true);
    // RESPONSE_HEADER stops the next Receive from calling Reset(false), which would drop the kept
    // bytes.
    m_responseState = keepCurrent ? RESPONSE_HEADER : RESPONSE_IDLE;
    m_headerText.clear();
    m_responseHeaders.clear();
    m_contentLength = 0;
    m_bodyReceived = 0;
    m_chunkRemaining = 0;
    m_chunkSizeLine.clear();
    m_body.clear();
    // shrink_to_fit releases the memory of a body that may have reached 64 MiB.
    m_body.shrink_to_fit();
    m_bodyStored = 0;
    m_headerClockRunning = false;
    // Only a full reset drops pending bytes and any unread closing CR LF.
    if (!keepCurrent)
    {
        m_needsMoreData = true;
        m_pending = nullptr;
        m_pendingLength = 0;
        m_skipAfterChunk = 0;
    }
}

} // namespace tavmere
