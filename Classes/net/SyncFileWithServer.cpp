// Web file synchronisation over the HTTP client.
#include "net/SyncFileWithServer.h"

#include "files/CFile.h"
#include "files/GameFiles.h"
#include "foundation/CBinaryStream.h"
#include "foundation/CFileName.h"
#include "foundation/CMemory.h"
#include "foundation/Log.h"
#include "foundation/StringUtil.h"
#include "net/CHttpSocket.h"
#include "net/CMimeMultiPart.h"
#include "net/CUrl.h"
#include "platform/CTimer.h"
#include "platform/Charset.h"
#include "platform/FileTime.h"
#include "platform/HostPath.h"
#include "platform/QuitRequest.h"

#include <memory>
#include <vector>

namespace tavmere
{
namespace
{

const char kConnectFailed[] = "サーバへの接続に失敗しました";
const char kTransferFailed[] = "サーバとの通信中に問題が発生しました";
const char kBadInfoReply[] = "情報取得中にサーバが不正な応答を返しました";
const char kCannotOpen[] = "指定されたファイルが開けません";
const char kBadUploadReply[] = "アップロード中にサーバが不正な応答を返しました";

// The fixed messages are written in UTF-8 here; the result is game text.
std::string Message(const char *utf8)
{
    return Utf8ToCharset(utf8, GetHostPathCharset());
}

// Drives one request until its reply has arrived: flushing while the request is queued, reading after.
// True on failure or when the time-out passes. A memory reply is returned even when empty (an empty reply
// is no valid answer, but it must end the wait).
bool WaitForReply(CHttpSocket &http, std::string &reply, bool download, uint32_t timeout)
{
    CTimer *timer = CTimer::GetInstance();
    const uint32_t start = timer->GetTime();
    for (;;)
    {
        if (http.GetSendQueueSize() != 0)
        {
            if (http.Flush())
            {
                return true;
            }
        }
        else
        {
            std::unique_ptr<char[]> body;
            uint32_t length = 0;
            if (http.Receive(body, &length))
            {
                return true;
            }
            if (body)
            {
                reply.assign(body.get(), length);
                return false;
            }
            if (download && length != 0)
            {
                return false;
            }
        }
        if (timer->GetTime() - start >= timeout)
        {
            Log(LOG_ERROR, "unison: no answer from %s within %u ms", http.GetHost().c_str(), timeout);
            return true;
        }
        // The tag runs inside the frame: a player who closes the game is not kept waiting on a server.
        if (platform::IsQuitRequested())
        {
            Log(LOG_ERROR, "unison: the wait on %s given up: the player quit", http.GetHost().c_str());
            return true;
        }
        timer->Sleep(1);
    }
}

// What a failed wait says: the host name is looked up while the first request waits to be sent, and a name that
// does not resolve reached no server at all.
const char *WaitFailure(const CHttpSocket &http)
{
    return http.GetErrorCode() == CClientSocket::ERROR_RESOLVE ? kConnectFailed : kTransferFailed;
}

std::vector<std::string> SplitReply(const std::string &reply)
{
    std::vector<std::string> fields;
    SplitTokens(reply.c_str(), fields, ",");
    return fields;
}

std::shared_ptr<CMimeMultiPart> TextPart(const std::string &name, const std::string &value)
{
    std::string header;
    CMimeMultiPart::MakeFormDataHeader(name, nullptr, header);
    return std::make_shared<CMimeMultiPart>(header, value);
}

std::string Download(const CGameFolders &folders, const std::string &file, const std::string &url, uint32_t timeout)
{
    if (ConfinedGamePath(file, folders).empty())
    {
        Log(LOG_ERROR, "unison: %s is not written: files are written only below the game or save directory",
            file.c_str());
        return Message(kTransferFailed);
    }
    const CUrl parsed(url);
    CHttpSocket http(parsed);
    http.SetAsync(true);
    http.SetDownloadFile(file, folders);
    // An error page must not take the place of the player's file.
    http.SetRefuseErrorDownloads(true);
    if (http.Get(parsed.GetPathAndQuery()))
    {
        return Message(kConnectFailed);
    }
    std::string ignored;
    if (WaitForReply(http, ignored, true, timeout))
    {
        return Message(WaitFailure(http));
    }
    return "";
}

std::string Upload(const CGameFolders &folders, const std::string &file, const std::string &server,
                   const std::string &appname, const std::string &id, const std::string &pass, const std::string &name,
                   int32_t localTime, uint32_t timeout)
{
    // The file is read for a peer: it must be one of the game's own files, like the ones written.
    std::string fileHeader;
    if (ConfinedGamePath(file, folders).empty() || CMimeMultiPart::MakeFormDataHeader("file", &file, fileHeader))
    {
        Log(LOG_ERROR, "unison: %s is not uploaded: only files below the game or save directory are sent",
            file.c_str());
        return Message(kCannotOpen);
    }
    CFile input;
    if (OpenConfinedFile(input, file, folders))
    {
        return Message(kCannotOpen);
    }
    const int32_t size = input.GetSize();
    if (size < 0 || static_cast<uint32_t>(size) > CHttpSocket::kMaxMemoryBody)
    {
        return Message(kCannotOpen);
    }
    auto data = std::make_shared<CMemory>(static_cast<uint32_t>(size));
    if (size != 0 && input.Read(data->GetData(), static_cast<uint32_t>(size)) != size)
    {
        return Message(kCannotOpen);
    }
    input.Close();

    const std::vector<std::shared_ptr<CMimeMultiPart>> parts = {
        TextPart("mode", "up"),
        TextPart("appname", appname),
        TextPart("id", id),
        TextPart("pass", pass),
        TextPart("filename", name),
        TextPart("filetime", std::to_string(localTime)),
        std::make_shared<CMimeMultiPart>(fileHeader + "\r\nContent-Type: application/octet-stream", data),
    };
    CBinaryStream stream;
    const std::string boundary = CMimeMultiPart::WriteBody(stream, parts);
    const std::shared_ptr<CMemory> body = stream.GetBuffer();

    const CUrl parsed(server);
    CHttpSocket http(parsed);
    http.SetAsync(true);
    http.SetHeaders({{"Content-Type", "multipart/form-data; boundary=" + boundary}});
    const char *bytes = body ? reinterpret_cast<const char *>(body->GetData()) : "";
    if (http.Request(parsed.GetPathAndQuery(), bytes, body ? body->GetSize() : 0))
    {
        return Message(kConnectFailed);
    }
    std::string reply;
    if (WaitForReply(http, reply, false, timeout))
    {
        return Message(WaitFailure(http));
    }
    const std::vector<std::string> fields = SplitReply(reply);
    if (fields.size() >= 2 && fields[0] == "NG")
    {
        return fields[1];
    }
    if (fields.empty() || fields[0] != "OK")
    {
        return Message(kBadUploadReply);
    }
    return "";
}

// The time of the file (counted from the folders' working folder) that the server's is compared with. A name that
// leads out of the game still has its time read: the transfer that follows is what refuses it, and says so.
int32_t LocalTime(const std::string &file, const CGameFolders &folders)
{
    std::string host = ConfinedGamePath(file, folders);
    if (host.empty())
    {
        const std::string mapped = MapGameName(file);
        host = mapped.empty() || mapped[0] == '/' ? mapped : folders.GetWorking() + '/' + mapped;
    }
    int64_t seconds = 0;
    return !host.empty() && platform::GetFileWriteTime(host, seconds) ? static_cast<int32_t>(seconds) : 0;
}

} // namespace

std::string SyncFileWithServer(const CGameFolders &folders, const std::string &file, const std::string &server,
                               const std::string &appname, const std::string &id, const std::string &pass,
                               uint32_t timeoutMilliseconds)
{
    const std::string name = CFileName(file).GetFileName();
    const std::string query = "&appname=" + UrlEncode(appname) + "&id=" + UrlEncode(id) + "&pass=" + UrlEncode(pass) +
                              "&filename=" + UrlEncode(name);

    std::string reply;
    {
        const CUrl url(server + "?mode=info" + query);
        CHttpSocket http(url);
        http.SetAsync(true);
        if (http.Get(url.GetPathAndQuery()))
        {
            return Message(kConnectFailed);
        }
        if (WaitForReply(http, reply, false, timeoutMilliseconds))
        {
            return Message(WaitFailure(http));
        }
    }
    const std::vector<std::string> fields = SplitReply(reply);
    if (fields.size() >= 2 && fields[0] == "NG")
    {
        return fields[1];
    }
    if (fields.size() < 2 || fields[0] != "OK")
    {
        return Message(kBadInfoReply);
    }
    const int32_t serverTime = DecimalToInt(fields[1]);

    // The file's name counts from the save folder for the whole transfer; the process's folder stays as it is.
    const CGameFolders inSave = folders.InSaveFolder();
    const int32_t localTime = LocalTime(file, inSave);
    if (localTime < serverTime)
    {
        return Download(inSave, file, server + "?mode=down" + query, timeoutMilliseconds);
    }
    if (localTime > serverTime)
    {
        return Upload(inSave, file, server, appname, id, pass, name, localTime, timeoutMilliseconds);
    }
    return "";
}

std::string SyncFileWithServer(const std::string &file, const std::string &server, const std::string &appname,
                               const std::string &id, const std::string &pass, uint32_t timeoutMilliseconds)
{
    return SyncFileWithServer(CGameFolders::OfProcess(), file, server, appname, id, pass, timeoutMilliseconds);
}

} // namespace tavmere
