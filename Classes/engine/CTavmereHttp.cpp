// The request of "httpget" and "httppost": building it from the tag's parameters, one step per frame, and its
// result.
#include "engine/CTavmereHttp.h"

#include "engine/CCallbackWaits.h"
#include "engine/CEngineLog.h"
#include "files/CFile.h"
#include "files/GameFiles.h"
#include "foundation/CBinaryStream.h"
#include "foundation/CFileName.h"
#include "foundation/CMemory.h"
#include "foundation/StringUtil.h"
#include "net/CHttpSocket.h"
#include "net/CMimeMultiPart.h"
#include "net/CUrl.h"
#include "platform/Charset.h"
#include "script/CTavmereVariables.h"

#include <algorithm>
#include <vector>

namespace tavmere
{

namespace
{

const char *const MSG_BAD_URL = "ドメインが見つからないか、不正なURLです";
const char *const MSG_SEND_FAILED = "サーバとの通信に失敗しました";
const char *const MSG_RECEIVE_FAILED = "サーバからの受信に失敗しました";
const char *const MSG_NO_UPLOAD_FILE = "httppostタグ %sパラメータで指定されたファイルが見つかりません。";
const char *const MSG_INCOMPLETE_FIELD =
    "httppostタグ %sパラメータに対応する %sパラメータまたは %sパラメータがありません。";

std::string Format(const char *format, const std::string &a, const std::string &b = "", const std::string &c = "")
{
    std::string text = format;
    for (const std::string *argument : {&a, &b, &c})
    {
        const size_t at = text.find("%s");
        if (at == std::string::npos)
        {
            break;
        }
        text.replace(at, 2, *argument);
    }
    return text;
}

} // namespace

CTavmereHttp::CTavmereHttp(CEngineLog &log, CCallbackWaits &waits, const std::shared_ptr<CTavmereVariables> &variables,
                           std::function<bool(const CScriptBlock &)> runBlock)
    : m_log(log), m_waits(waits), m_variables(variables), m_runBlock(std::move(runBlock))
{}

CTavmereHttp::~CTavmereHttp() = default;

bool CTavmereHttp::Request(const CScriptBlock &block, uint32_t waitToken)
{
    m_waitToken = waitToken;
    if (m_request)
    {
        return true;
    }
    m_requestBlock = block;
    // Built from the parsed URL, which knows an "https://" address: such a request fails instead of going out
    // as plain HTTP.
    const CUrl url(block.GetAttribute("url"));
    m_request = std::make_shared<CHttpSocket>(url);
    m_request->SetAsync(true);
    // No request may hold the game for ever: a silent or trickling server ends it with the receive failure.
    const int timeout = block.HasAttribute("timeout") ? DecimalToInt(block.GetAttribute("timeout")) : 0;
    m_request->SetTimeout(timeout <= 0 ? kDefaultTimeout : std::min(static_cast<uint32_t>(timeout), kMaxTimeout));

    std::map<std::string, std::string> headers;
    for (int n = 0;; ++n)
    {
        const std::string key = "header_key" + std::to_string(n);
        const std::string value = "header_value" + std::to_string(n);
        if (!block.HasAttribute(key) || !block.HasAttribute(value))
        {
            break;
        }
        headers[block.GetAttribute(key)] = block.GetAttribute(value);
    }

    bool failed = false;
    if (block.HasAttribute("filename"))
    {
        const std::string &file = block.GetAttribute("filename");
        if (ConfinedGamePath(file).empty())
        {
            m_log.Log(ALWAYS, "%s: downloads are written only below the game or save directory", file.c_str());
            failed = true;
        }
        m_request->SetDownloadFile(file);
    }
    if (!failed)
    {
        if (block.GetTagName() == "httppost")
        {
            failed = Post(url.GetPathAndQuery(), headers);
        }
        else
        {
            m_request->SetHeaders(headers);
            failed = m_request->Get(url.GetPathAndQuery());
        }
    }
    if (failed)
    {
        Finish(-1, MSG_BAD_URL);
    }
    return false;
}

bool CTavmereHttp::Post(const std::string &target, std::map<std::string, std::string> &headers)
{
    const CScriptBlock &block = m_requestBlock;
    std::string form;
    std::vector<std::shared_ptr<CMimeMultiPart>> parts;
    bool withFile = false;
    for (int n = 0;; ++n)
    {
        const std::string keyName = "key" + std::to_string(n);
        if (!block.HasAttribute(keyName))
        {
            break;
        }
        const std::string valueName = "value" + std::to_string(n);
        const std::string fileName = "file" + std::to_string(n);
        const std::string &key = block.GetAttribute(keyName);
        std::string header;
        if (block.HasAttribute(valueName))
        {
            const std::string &value = block.GetAttribute(valueName);
            // A name with a line break would write header lines of its own into the part.
            if (CMimeMultiPart::MakeFormDataHeader(key, nullptr, header))
            {
                m_log.Log(ALWAYS, "httppost: %s holds a line break; the field is not sent", keyName.c_str());
                continue;
            }
            if (!form.empty())
            {
                form += '&';
            }
            form += key + "=" + value;
            parts.push_back(std::make_shared<CMimeMultiPart>(header, value));
        }
        else if (block.HasAttribute(fileName))
        {
            const std::string &path = block.GetAttribute(fileName);
            // Scripts write folders with "\\" or "/" ('/' is never part of a Shift_JIS character).
            std::string gameName = path;
            std::replace(gameName.begin(), gameName.end(), '/', '\\');
            const std::string shortName = CFileName(gameName).GetFileName();
            CFile file;
            // The file is read for a peer: only the game's own files may go.
            if (OpenConfinedFile(file, path))
            {
                m_log.Log(ALWAYS, "%s", m_log.GameText(Format(MSG_NO_UPLOAD_FILE, fileName).c_str()).c_str());
                continue;
            }
            if (CMimeMultiPart::MakeFormDataHeader(key, &shortName, header))
            {
                m_log.Log(ALWAYS, "httppost: %s or its file name holds a line break; not sent", keyName.c_str());
                continue;
            }
            const int32_t size = file.GetSize();
            if (size < 0 || static_cast<uint32_t>(size) > CHttpSocket::kMaxMemoryBody)
            {
                m_log.Log(ALWAYS, "httppost: %s is too large to send", fileName.c_str());
                continue;
            }
            auto data = std::make_shared<CMemory>(static_cast<uint32_t>(size));
            if (size != 0 && file.Read(data->GetData(), static_cast<uint32_t>(size)) != size)
            {
                m_log.Log(ALWAYS, "%s", m_log.GameText(Format(MSG_NO_UPLOAD_FILE, fileName).c_str()).c_str());
                continue;
            }
            parts.push_back(std::make_shared<CMimeMultiPart>(header, data));
            withFile = true;
        }
        else
        {
            m_log.Log(ALWAYS, "%s",
                      m_log.GameText(Format(MSG_INCOMPLETE_FIELD, keyName, valueName, fileName).c_str()).c_str());
        }
    }

    if (!withFile)
    {
        headers["Content-Type"] = "application/x-www-form-urlencoded";
        m_request->SetHeaders(headers);
        return m_request->Request(target, form.data(), static_cast<uint32_t>(form.size()));
    }
    CBinaryStream stream;
    const std::string boundary = CMimeMultiPart::WriteBody(stream, parts);
    headers["Content-Type"] = "multipart/form-data; boundary=" + boundary;
    m_request->SetHeaders(headers);
    const std::shared_ptr<CMemory> body = stream.GetBuffer();
    const char *bytes = body ? reinterpret_cast<const char *>(body->GetData()) : "";
    return m_request->Request(target, bytes, body ? body->GetSize() : 0);
}

bool CTavmereHttp::Update()
{
    if (!m_request)
    {
        return true;
    }
    if ((*m_variables).GetInt("s.http.cancel") != 0)
    {
        // A cancelled request is gone for good, so that the next request tag starts its own.
        Release();
        return true;
    }
    if (m_request->GetSendQueueSize() != 0)
    {
        if (m_request->Flush())
        {
            // The host name is looked up while the request waits to be sent: a name that does not resolve
            // means the request never reached a server.
            const bool resolve = m_request->GetErrorCode() == CClientSocket::ERROR_RESOLVE;
            Finish(resolve ? -1 : -2, resolve ? MSG_BAD_URL : MSG_SEND_FAILED);
        }
        return false;
    }
    std::unique_ptr<char[]> body;
    uint32_t length = 0;
    if (m_request->Receive(body, &length))
    {
        Finish(-3, MSG_RECEIVE_FAILED);
        return false;
    }
    // An empty body (204, an empty 200) is a whole answer too: it ends the request.
    if (body || length != 0)
    {
        const int status = m_request->GetStatusCode();
        const std::string text = body ? std::string(body.get(), length) : std::string();
        body.reset();
        Finish(status, text);
    }
    return false;
}

void CTavmereHttp::Finish(int code, const std::string &text)
{
    // The request is let go before its block runs, so that the block may start the next one.
    m_errorCode = m_request ? m_request->GetErrorCode() : 0;
    m_systemError = m_request ? m_request->GetSystemError() : 0;
    const uint32_t token = m_waitToken;
    Release();
    if (!m_waits.IsCallbackWaitActive(token))
    {
        // The scenario that asked has moved on: its variables and block are not this scenario's any more.
        m_log.Log(TRACE, "an HTTP request ended after its wait had gone; its result is dropped");
        return;
    }
    SetResult(code, code < 0 ? m_log.GameText(text.c_str()) : text);
    m_waits.EndCallbackWait(token);
}

void CTavmereHttp::SetResult(int code, const std::string &text)
{
    const CScriptBlock block = m_requestBlock;
    CTavmereVariables &variables = (*m_variables);
    variables.SetInt(block.GetAttribute("varname_code"), code);
    if (code < 0)
    {
        variables.SetString(block.GetAttribute("varname_data"),
                            text + "(" + std::to_string(m_errorCode) + "," + std::to_string(m_systemError) + ")");
    }
    else
    {
        variables.SetString(block.GetAttribute("varname_data"), text);
    }
    m_runBlock(block);
}

void CTavmereHttp::Release()
{
    m_request.reset();
    m_waitToken = 0;
}

} // namespace tavmere
