// The web tags: "httpget" and "httppost" start a request that runs frame by frame while the engine waits in its
// HTTP status; "unison" keeps a save file in step with a web server, inside the tag. None records for replay.
#include "engine/CTavmere.h"

#include "engine/CTavmereHttp.h"
#include "net/SyncFileWithServer.h"
#include "script/CTavmereVariables.h"

namespace tavmere
{

void CTavmere::TagHttpget(CScriptBlock &block, bool /*replay*/)
{
    // The request's end goes through the token: a reset or a load in the meantime leaves it nothing to end.
    const uint32_t token = BeginCallbackWait(WAIT_KIND::HTTP, STATUS::HTTP);
    m_variables->SetInt("s.http.cancel", 0);
    m_http->Request(block, token);
}

void CTavmere::TagUnison(CScriptBlock &block, bool /*replay*/)
{
    const std::string result =
        SyncFileWithServer(block.GetAttribute("file"), block.GetAttribute("server"), block.GetAttribute("appname"),
                           block.GetAttribute("id"), block.GetAttribute("pass"));
    if (!result.empty())
    {
        LogAt(ERROR, TagPlaceOf(block), "%s", result.c_str());
        m_variables->SetString("s.result", result);
    }
}

} // namespace tavmere
