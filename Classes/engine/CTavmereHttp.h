// The request of the "httpget" and "httppost" tags: one at a time, advanced each frame while the engine waits in
// its HTTP status; its end stores the result variables, runs the tag's own block and ends the tag's wait.
#pragma once

#include "script/CScriptBlock.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tavmere
{

class CCallbackWaits;
class CEngineLog;
class CHttpSocket;
class CTavmereVariables;

class CTavmereHttp
{
public:
    // The log, the waits and the engine's pointer to its variables live as long as this; the store is read through
    // the pointer when a request ends, as a load replaces it. runBlock runs the tag's own block as an event block.
    CTavmereHttp(CEngineLog &log, CCallbackWaits &waits, const std::shared_ptr<CTavmereVariables> &variables,
                 std::function<bool(const CScriptBlock &)> runBlock);
    virtual ~CTavmereHttp();
    CTavmereHttp(const CTavmereHttp &) = delete;
    CTavmereHttp &operator=(const CTavmereHttp &) = delete;

    // Without "timeout" a request gives up after this long without progress.
    static constexpr uint32_t kDefaultTimeout = 30000;
    // The longest "timeout" taken: time differences of the 32-bit clock stay meaningful far beyond it.
    static constexpr uint32_t kMaxTimeout = 24u * 60u * 60u * 1000u;

    // Starts the request the block describes, for the wait of the token (CCallbackWaits::BeginCallbackWait); true
    // when another request is still pending (the block is then ignored, and the pending request's end ends the
    // token's wait instead). A request that cannot start has its result (-1) set at once.
    bool Request(const CScriptBlock &block, uint32_t waitToken);
    // One step: true when no request is pending or the script asked to cancel ("s.http.cancel" not 0; the
    // request is then dropped without a result), false while the request runs, also in the step that ends it.
    bool Update();
    // Stores the code and the text (or the body) in the block's result variables and runs the block. A
    // negative code is a failure: its text (game text) is followed by the ended socket's error code and system
    // error.
    void SetResult(int code, const std::string &text);

    bool IsPending() const { return m_request != nullptr; }
    // Drops the pending request without a result (a cancel, and every boot: a reset or a load leaves nothing
    // of the old game's request to finish in the new one).
    void Release();

private:
    // The multipart or form body of "httppost", handed to the socket with the headers; true when the socket
    // refused it.
    bool Post(const std::string &target, std::map<std::string, std::string> &headers);
    // The request has ended: its error codes are kept, it is let go, then its result is set.
    void Finish(int code, const std::string &text);

    CEngineLog &m_log;
    CCallbackWaits &m_waits;
    const std::shared_ptr<CTavmereVariables> &m_variables;
    std::function<bool(const CScriptBlock &)> m_runBlock;
    std::shared_ptr<CHttpSocket> m_request;
    CScriptBlock m_requestBlock;
    uint32_t m_waitToken = 0;
    int m_errorCode = 0;
    int m_systemError = 0;
};

} // namespace tavmere
