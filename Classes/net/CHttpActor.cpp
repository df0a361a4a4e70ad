// Incremental HTTP/1.1 request parsing and replies.
#include "net/CHttpActor.h"

#include "foundation/StringUtil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tavmere
{
namespace
{

// Matched by exact, case-sensitive comparison against the keys of the headers given to
// ReplyWithHeaders.
const char *const kContentType = "Content-Type";
// Indexed by tm_wday and tm_mon in FormatDate.
const char *const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// An empty string is not digits, so a Host ending in a bare colon, such as "localhost:", is
// refused.
bool IsDigits(const std::string &text)
{
    if (text.empty())
    {
        return false;
    }
    for (char c : text)
    {
        if (c < '0' || c > '9')
        {
            return false;
        }
    }
    return true;
}

bool IsLoopbackIpv4(const std::string &text)
{
    int parts = 0;
    size_t start = 0;
    for (;;)
    {
        const size_t dot = text.find('.', start);
        const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!IsDigits(part) || part.size() > 3 || std::stoi(part) > 255 || (parts == 0 && part != "127"))
        {
            return false;
        }
        ++parts;
        if (dot == std::string::npos)
        {
            break;
        }
        start = dot + 1;
    }
    return parts == 4;
}

} // namespace

// Lower-cases first, so "LocalHost:8080" becomes name "localhost" with port "8080" and passes.
bool IsLoopbackHost(const std::string &hostValue)
{
    const std::string host = ToLower(hostValue);
    std::string name;
    std::string port;
    // Bracketed form: the text inside must be exactly "::1", and anything after "]" must be ":"
    // with digits.
    if (!host.empty() && host[0] == '[')
    {
        const size_t close = host.find(']');
        if (close == std::string::npos)
        {
            return false;
        }
        name = host.substr(1, close - 1);
        const std::string rest = host.substr(close + 1);
        if (!rest.empty())
        {
            if (rest[0] != ':')
            {
                return false;
            }
            port = rest.substr(1);
            if (!IsDigits(port))
            {
                return false;
            }
        }
        return name == "::1";
    }
    // Unbracketed text splits at its first colon, so an unbracketed "::1" gives an empty name and
    // is refused.
    const size_t colon = host.find(':');
    name = host.substr(0, colon);
    if (colon != std::string::npos)
    {
        port = host.substr(colon + 1);
        if (!IsDigits(port))
        {
            return false;
        }
    }
    return name == "localhost" || IsLoopbackIpv4(name);
}

CHttpActor::CHttpActor(platform::SocketHandle socket, const std::string &peerAddress) : CActor(socket, peerAddress) {}

// Parse's result is dropped, because a refusal has already arranged the close through
// CloseAfterSending.
bool CHttpActor::OnReceive(const char *data, uint32_t length)
{
    Parse(data, length);
    return false;
}

void CHttpActor::ReplyOk(const char *data, uint32_t length)
{
    Reply("200 OK", data, length, true);
}

void CHttpActor::Reply(const std::string &status, const char *data, uint32_t length, bool keepAlive)
{
    ReplyWithHeaders(status, data, length, keepAlive, {});
}

void CHttpActor::ReplyWithHeaders(const std::string &status, const char *data, uint32_t length, bool keepAlive,
                                  const std::map<std::string, std::string> &headers)
{
    const auto type = headers.find(kContentType);
    // The Date line carries whatever FormatDate returns, so it is empty if gmtime fails.
    std::string head = "HTTP/1.1 " + status + "\r\nDate: " + FormatDate(std::time(nullptr)) +
                       "\r\nConnection: " + (keepAlive ? "Keep-Alive" : "close") +
                       "\r\nContent-Type: " + (type != headers.end() ? type->second : std::string("text/html")) +
                       "\r\nContent-Length: " + std::to_string(length) + "\r\n";
    for (const auto &header : headers)
    {
        if (header.first != kContentType)
        {
            head += header.first + ": " + header.second + "\r\n";
        }
    }
    head += "\r\n";
    // The size is summed in 64 bits and then narrowed to the 32-bit length that QueueSend takes.
    const uint64_t total = head.size() + length;
    std::unique_ptr<char[]> buffer(new char[total]);
    std::memcpy(buffer.get(), head.data(), head.size());
    // The copy is skipped for an empty body, so data may then be null.
    if (length != 0)
    {
        std::memcpy(buffer.get() + head.size(), data, length);
    }
    // The send queue takes ownership of the buffer.
    QueueSend(std::move(buffer), static_cast<uint32_t>(total));
}

std::string CHttpActor::FormatDate(std::time_t time)
{
    const std::tm *utc = std::gmtime(&time);
    if (utc == nullptr)
    {
        return "";
    }
    char text[64];
    // The modulo keeps each index inside its table.
    std::snprintf(text, sizeof(text), "%s, %02d %s %d %d:%02d:%02d GMT", kWeekdays[utc->tm_wday % 7], utc->tm_mday,
                  kMonths[utc->tm_mon % 12], utc->tm_year + 1900, utc->tm_hour, utc->tm_min, utc->tm_sec);
    return text;
}

bool CHttpActor::IsAllowedRequest() const
{
    // A request with no Host header passes this check.
    const auto host = m_headers.find("host");
    if (host != m_headers.end() && !IsLoopbackHost(host->second))
    {
        return false;
    }
    const auto origin = m_headers.find("origin");
    if (origin != m_headers.end())
    {
        const std::string value = ToLower(origin->second);
        const std::string scheme = "http://";
        return value.compare(0, scheme.size(), scheme) == 0 && IsLoopbackHost(value.substr(scheme.size()));
    }
    return true;
}

// Leaves m_parseState and the held input untouched; callers set the state themselves.
void CHttpActor::ResetRequest()
{
    m_method.clear();
    m_isPost = false;
    m_path.clear();
    m_protocol.clear();
    m_crSeen = false;
    m_currentLine.clear();
    m_headerLines.clear();
    m_headers.clear();
    m_contentLength = 0;
    m_bodyReceived = 0;
    m_body.clear();
}

bool CHttpActor::Refuse(const char *status)
{
    // The status text doubles as the body. For example, "405 Method Not Allowed" is sent with
    // Content-Length 22.
    Reply(status, status, static_cast<uint32_t>(std::strlen(status)), false);
    CloseAfterSending();
    ResetRequest();
    m_parseState = PARSE_RESET;
    return true;
}

void CHttpActor::EndHeaderBlock()
{
    for (const std::string &line : m_headerLines)
    {
        // A line without a colon becomes a header named by the whole lower-cased line, with an
        // empty value.
        const size_t colon = line.find(':');
        const std::string name = ToLower(line.substr(0, colon));
        std::string value;
        if (colon != std::string::npos)
        {
            // Only leading spaces and tabs of the value are stripped; trailing ones stay.
            const size_t start = line.find_first_not_of(" \t", colon + 1);
            if (start != std::string::npos)
            {
                value = line.substr(start);
            }
        }
        m_headers[name] = value;
    }
    // Parse still runs the Host, Origin and Content-Length checks before the next loop reaches the
    // PARSE_COMPLETE branch.
    m_parseState = PARSE_COMPLETE;
}

void CHttpActor::HoldInput(const char *data, uint32_t from, uint32_t length)
{
    m_holding = true;
    // When from equals length the held text is empty but m_holding is still set, so the waiting
    // request is dispatched on resume.
    m_heldInput.assign(data + from, length - from);
}

bool CHttpActor::ResumeHeldInput()
{
    // Moved into a local first, because Parse may call HoldInput again and overwrite m_heldInput.
    // The clear gives the moved-from member a known empty state.
    const std::string held = std::move(m_heldInput);
    m_heldInput.clear();
    m_holding = false;
    return Parse(held.data(), static_cast<uint32_t>(held.size()));
}

bool CHttpActor::Parse(const char *data, uint32_t length)
{
    // Once a reply closes the connection, all further bytes are ignored.
    if (IsClosingAfterSending())
    {
        return true;
    }
    uint32_t i = 0;
    for (;;)
    {
        // Each new request starts from cleared fields.
        if (m_parseState == PARSE_RESET)
        {
            ResetRequest();
            m_parseState = PARSE_METHOD;
        }
        if (m_parseState == PARSE_COMPLETE)
        {
            if (!m_isPost)
            {
                // When the frame's allowance is spent, the finished request and the bytes after
                // it, starting at i, wait for ResumeHeldInput.
                if (!UseRequestAllowance())
                {
                    HoldInput(data, i, length);
                    return false;
                }
                OnGet(m_path);
                m_parseState = PARSE_RESET;
                continue;
            }
            // Only bytes still owed are taken. For example, with a Content-Length of 10, 4 bytes
            // already received and 20 left in this read, 6 are taken and the other 14 are parsed
            // as the next request.
            const uint32_t missing = static_cast<uint32_t>(m_contentLength) - m_bodyReceived;
            const uint32_t take = std::min(missing, length - i);
            m_body.append(data + i, take);
            m_bodyReceived += take;
            i += take;
            // The state stays PARSE_COMPLETE, so the next read keeps filling the body.
            if (m_bodyReceived < static_cast<uint32_t>(m_contentLength))
            {
                return false;
            }
            if (!UseRequestAllowance())
            {
                HoldInput(data, i, length);
                return false;
            }
            // The body is handed over whole, followed by a NUL (std::string keeps one after its bytes).
            const std::string body = std::move(m_body);
            m_body.clear();
            OnPost(m_path, body.c_str(), static_cast<uint32_t>(body.size()));
            m_parseState = PARSE_RESET;
            continue;
        }
        // This check comes after the body branch, so a NUL inside a body is kept. A NUL in the
        // request line or headers ends this read, and the bytes after it are dropped.
        if (i >= length || data[i] == '\0')
        {
            return false;
        }
        const char c = data[i++];
        switch (m_parseState)
        {
        case PARSE_METHOD:
            if (c == ' ')
            {
                // The method is upper-cased, so "get" is accepted as GET.
                m_method = ToUpper(m_method);
                if (m_method != "GET" && m_method != "POST")
                {
                    return Refuse("405 Method Not Allowed");
                }
                m_isPost = m_method == "POST";
                m_parseState = PARSE_PATH;
            }
            else if (m_method.empty() && (c == '\r' || c == '\n'))
            {
                // Empty lines before a request line are skipped, as clients may send one after a body.
            }
            else if (m_method.size() >= kMaxMethod)
            {
                return Refuse("405 Method Not Allowed");
            }
            else
            {
                m_method += c;
            }
            break;
        case PARSE_PATH:
            // A CR or LF before a space means there is no protocol part, and the request is
            // refused.
            if (c == ' ')
            {
                m_parseState = PARSE_PROTOCOL;
            }
            else if (c == '\r' || c == '\n')
            {
                return Refuse("400 Bad Request");
            }
            else if (m_path.size() >= kMaxPath)
            {
                return Refuse("414 URI Too Long");
            }
            else
            {
                m_path += c;
            }
            break;
        case PARSE_PROTOCOL:
            // The protocol text is not checked, except that a CR must be followed by an LF.
            if (m_crSeen)
            {
                if (c != '\n')
                {
                    return Refuse("400 Bad Request");
                }
                m_crSeen = false;
                m_parseState = PARSE_HEADERS;
            }
            else if (c == '\r')
            {
                m_crSeen = true;
            }
            else if (m_protocol.size() >= kMaxProtocol)
            {
                return Refuse("400 Bad Request");
            }
            else
            {
                m_protocol += c;
            }
            break;
        default: // PARSE_HEADERS
            if (m_crSeen)
            {
                if (c != '\n')
                {
                    return Refuse("400 Bad Request");
                }
                m_crSeen = false;
                if (m_currentLine.empty())
                {
                    // A blank line ends the header block. A GET's Content-Length is never read, so
                    // a GET body would be parsed as the next request.
                    EndHeaderBlock();
                    if (!IsAllowedRequest())
                    {
                        return Refuse("403 Forbidden");
                    }
                    if (m_isPost)
                    {
                        const auto header = m_headers.find("content-length");
                        if (header == m_headers.end())
                        {
                            return Refuse("411 Length Required");
                        }
                        const int value = DecimalToInt(header->second);
                        // DecimalToInt returning 0 is accepted only when the value holds nothing
                        // but spaces, tabs and zeros, so an empty value counts as 0 while other
                        // text giving 0 is refused.
                        if (value < 0 || (value == 0 && header->second.find_first_not_of(" \t0") != std::string::npos))
                        {
                            return Refuse("400 Bad Request");
                        }
                        // The limit is 16 MiB, and a body of exactly that size is allowed.
                        if (value > kMaxBody)
                        {
                            return Refuse("413 Payload Too Large");
                        }
                        m_contentLength = value;
                    }
                }
                else if (m_currentLine[0] == ' ' || m_currentLine[0] == '\t')
                {
                    // A folded line continues the header line before it.
                    if (m_headerLines.empty())
                    {
                        return Refuse("400 Bad Request");
                    }
                    // The folded text is joined to the previous line without its leading
                    // whitespace and without a separator, so "a" followed by " b" becomes "ab".
                    // The joined length is held to kMaxHeaderLine.
                    const size_t start = m_currentLine.find_first_not_of(" \t");
                    std::string &previous = m_headerLines.back();
                    if (start != std::string::npos)
                    {
                        if (previous.size() + m_currentLine.size() - start > kMaxHeaderLine)
                        {
                            return Refuse("431 Request Header Fields Too Large");
                        }
                        previous.append(m_currentLine, start, std::string::npos);
                    }
                }
                else
                {
                    // Folded lines do not count toward the limit, which refuses the 101st new
                    // line.
                    if (m_headerLines.size() >= kMaxHeaderLines)
                    {
                        return Refuse("431 Request Header Fields Too Large");
                    }
                    m_headerLines.push_back(m_currentLine);
                }
                m_currentLine.clear();
            }
            else if (c == '\r')
            {
                m_crSeen = true;
            }
            else if (m_currentLine.size() >= kMaxHeaderLine)
            {
                return Refuse("431 Request Header Fields Too Large");
            }
            else
            {
                m_currentLine += c;
            }
            break;
        }
    }
}

} // namespace tavmere
