// The engine's HTTP/1.1 client: writes one GET or POST request into the connection's send queue and reads
// the response as far as what has arrived allows (one call per frame), into memory or into a file. Used by the
// "httpget" and "httppost" tags and by web file synchronisation.
#pragma once

#include "files/CGameFolders.h"
#include "net/CClientSocket.h"
#include "platform/ConfinedPath.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>

namespace tavmere
{

class CUrl;

// How a caller drives a request (the tags and the synchronisation do the same):
//   CHttpSocket http(CUrl(text)); http.SetAsync(true); http.Get(url.GetPathAndQuery());
//   each frame: if (http.GetSendQueueSize() != 0) http.Flush(); else http.Receive(body, &length);
// Receive has finished when it returned a body (memory mode) or a non-zero length (download mode).
class CHttpSocket : public CClientSocket
{
public:
    // Codes of this class, beside the connection's own; the system error is 0 with all of them.
    enum HTTP_ERROR_CODE
    {
        ERROR_CLOSED_EARLY = 160,       // the server closed before the response was complete
        ERROR_STATUS_LINE = 231,        // the status line's CR is not followed by LF
        ERROR_HEADER_NAME = 251,        // a header line begins with ":"
        ERROR_HEADER_LINE = 265,        // a header value's CR is not followed by LF
        ERROR_TRANSFER_ENCODING = 319,  // "transfer-encoding" is not "chunked"
        ERROR_NO_LENGTH = 328,          // neither "content-length" nor "transfer-encoding"
        ERROR_STORE_PART = 349,         // storing part of a body of known length failed
        ERROR_STORE_WHOLE = 364,        // storing the rest of a body of known length failed
        ERROR_STORE_CHUNK = 442,        // storing chunk bytes failed
        ERROR_STORE_CHUNK_END = 456,    // storing the end of a chunk failed
        ERROR_EMPTY_DOWNLOAD = 500,     // download mode and the body was empty
        ERROR_DOWNLOAD_STATUS = 505,    // an error status (400 and above) where only a real file may be stored
        ERROR_DOWNLOAD_RENAME = 510,    // the finished download could not replace the target file
        ERROR_HTTPS = 520,              // an "https://" address: there is no TLS here
        ERROR_UNSAFE_REQUEST = 530,     // the path or a header holds CR or LF, which would forge request lines
        ERROR_TOO_MANY_REDIRECTS = 540, // more redirects than the limit
        ERROR_HEADER_TOO_LARGE = 550,   // the response's header block is beyond the size limit
        ERROR_BAD_LENGTH = 570,         // a negative or unreadable "content-length"
        ERROR_BAD_CHUNK = 580,          // a chunk-size line too long, without hex digits, or a size beyond 32 bits
        ERROR_BODY_TOO_LARGE = 590,     // the body is beyond the size limit
    };

    // Response states.
    enum RESPONSE_STATE
    {
        RESPONSE_IDLE = 0,
        RESPONSE_HEADER = 1,
        RESPONSE_BODY = 2,
        RESPONSE_CHUNKED = 3,
        RESPONSE_COMPLETE = 4,
    };

    static constexpr int kMaxRedirects = 10;
    static constexpr uint32_t kMaxHeaderBlock = 64 * 1024;
    static constexpr uint32_t kMaxChunkSizeLine = 1024;
    // A body kept in memory may not exceed this; a download may reach the largest size the callers' 32-bit
    // signed lengths hold. A longer body fails with ERROR_BODY_TOO_LARGE, never cut short.
    static constexpr uint32_t kMaxMemoryBody = 64u * 1024u * 1024u;
    static constexpr uint32_t kMaxDownloadBody = 0x7FFFFFFFu;
    // One call reads at most about this much, so that a fast server cannot hold a frame.
    static constexpr uint32_t kReadPerCall = 4u * 1024u * 1024u;

    // A port of 0 means 80.
    CHttpSocket(const std::string &host, uint16_t port);
    // For the URL's host and port; an "https://" URL makes every request fail with ERROR_HTTPS.
    explicit CHttpSocket(const CUrl &url);
    ~CHttpSocket() override;

    // Extra headers, sent with every request in name order.
    void SetHeaders(const std::map<std::string, std::string> &headers) { m_extraHeaders = headers; }
    // Writes the next response's body to this file (a game name, relative to the working folder of the run's
    // folders, or of the folders given) instead of memory. The file is written under a temporary name and replaces an
    // old file only when complete.
    void SetDownloadFile(const std::string &name) { m_downloadFileName = name; }
    void SetDownloadFile(const std::string &name, const CGameFolders &folders)
    {
        m_downloadFileName = name;
        m_downloadFolders = std::make_unique<CGameFolders>(folders);
    }
    void SetMaxRedirects(int count) { m_maxRedirects = count; }
    // With this set, a download answered with an error status (400 and above) fails with
    // ERROR_DOWNLOAD_STATUS and leaves the old file as it was, instead of storing the error page.
    void SetRefuseErrorDownloads(bool refuse) { m_refuseErrorDownloads = refuse; }

    // Builds the request and hands it to the connection; a body makes it a POST. True on failure (the error
    // code tells why).
    bool Request(const std::string &path, const char *body, uint32_t length);
    bool Get(const std::string &path) { return Request(path, nullptr, 0); }

    // Advances the response with what has arrived (reading until nothing more is there or kReadPerCall bytes
    // came in this call). False while nothing failed; true on failure, after which the response state is reset.
    // With a time-out (SetTimeout), a response header not complete within it fails with ERROR_RECEIVE_TIMEOUT,
    // as does a body after that long without a byte. When the response is complete, memory mode hands over the body (a
    // NUL follows it; length = body length) and download mode sets length to the file's size.
    bool Receive(std::unique_ptr<char[]> &buffer, uint32_t *length);

    int GetStatusCode() const { return m_statusCode; }
    // Lower-case names; a repeated header's values joined without a separator.
    const std::map<std::string, std::string> &GetResponseHeaders() const { return m_responseHeaders; }
    int GetResponseState() const { return m_responseState; }
    const std::string &GetUserAgent() const { return m_userAgent; }

    // Discards the response. Keeping the current data leaves the bytes that followed a complete response
    // to be read as the start of the next one.
    void Reset(bool keepCurrent);

protected:
    // Where the response bytes come from: one read of the connection, with closed set when the peer has
    // closed it. A replacement feeds bytes without a network (the parser's fuzz target). True on failure.
    virtual bool ReadResponseBytes(std::unique_ptr<char[]> &buffer, uint32_t &length, bool &closed);

private:
    // What one step of Receive did.
    enum class STEP
    {
        GOING,   // bytes were used or read: the next step may go on
        WAITING, // nothing has arrived, or a redirect's request waits to be sent
        DONE,    // the response was delivered
        FAILED,
    };
    STEP Advance(std::unique_ptr<char[]> &buffer, uint32_t *length, uint64_t &readThisCall);
    bool SendRequest(const std::string &path, const char *body, uint32_t length);
    // Records the code, discards the response and closes the connection.
    void Fail(int code);
    // True on failure; a redirect leaves the response state idle with the new request queued.
    bool ParseHeaderBlock();
    bool FollowRedirect(const std::string &location);
    // An absolute URL for a Location value, which may be relative to the current request.
    std::string ResolveLocation(const std::string &location) const;
    // 0 when stored; ERROR_BODY_TOO_LARGE; -1 when the download file failed (the caller names the step).
    int StoreBody(const char *data, uint32_t length);
    bool DeliverResponse(std::unique_ptr<char[]> &buffer, uint32_t *length);
    void CloseDownloadFile(bool remove);

    std::map<std::string, std::string> m_extraHeaders;
    std::string m_userAgent = "CHttpSocket/1.0 (Windows) Tavmere Framework";
    bool m_wasPost = false;
    int m_responseState = RESPONSE_IDLE;
    bool m_needsMoreData = true;
    const char *m_pending = nullptr;
    uint32_t m_pendingLength = 0;
    std::deque<std::unique_ptr<char[]>> m_received;
    std::string m_headerText;
    int m_matcher = 0;
    int m_statusCode = 0;
    std::map<std::string, std::string> m_responseHeaders;
    uint64_t m_contentLength = 0;
    uint64_t m_bodyReceived = 0;
    uint32_t m_chunkRemaining = 0;
    std::string m_chunkSizeLine;
    std::string m_downloadFileName;
    // The folders the download's name counts in; none: the run's.
    std::unique_ptr<CGameFolders> m_downloadFolders;
    std::string m_body; // a body kept in memory
    std::FILE *m_downloadFile = nullptr;

    // Beyond the original members: what a safe client needs to remember.
    bool m_https = false;
    std::string m_target; // the path of the last request, for relative redirects
    int m_redirects = 0;  // redirects followed since the caller's request
    int m_maxRedirects = kMaxRedirects;
    bool m_refuseErrorDownloads = false;
    uint32_t m_bodyStored = 0;     // bytes stored, for the size limit of chunked bodies
    uint32_t m_skipAfterChunk = 0; // bytes of a chunk's closing CR LF not yet read
    std::string m_downloadTarget;  // host paths of the download being written, in the folder held below
    platform::CConfinedFolder m_downloadFolder;
    std::string m_downloadTemporary;
    // When the current response was first read for, to bound the time its header may take.
    uint32_t m_headerStart = 0;
    bool m_headerClockRunning = false;
};

} // namespace tavmere
