// The web tags: "httpget" and "httppost" start a request that runs frame by frame while the engine waits in its
// HTTP status; "unison" keeps a save file in step with a web server, inside the tag. None records for replay.
#include "tags/CSystemTags.h"

#include "engine/CEngineSystem.h"
#include "engine/CTavmereHttp.h"
#include "net/SyncFileWithServer.h"
#include "script/CTavmereVariables.h"

namespace tavmere
{

void CSystemTags::TagHttpget(CScriptBlock &block, bool /*replay*/)
{
    // The request's end goes through the token: a reset or a load in the meantime leaves it nothing to end.
    const uint32_t token = m_context.BeginCallbackWait(CCaret::WAIT_KIND::HTTP, CCaret::STATUS::HTTP);
    m_context.GetVariables().SetInt("s.http.cancel", 0);
    m_context.GetSystem().GetHttp().Request(block, token);
}

void CSystemTags::TagUnison(CScriptBlock &block, bool /*replay*/)
{
    const std::string result =
        SyncFileWithServer(block.GetAttribute("file"), block.GetAttribute("server"), block.GetAttribute("appname"),
                           block.GetAttribute("id"), block.GetAttribute("pass"));
    if (!result.empty())
    {
        ITagMistakes &mistakes = m_context.GetMistakes();
        mistakes.ReportError(mistakes.TagPlaceOf(block), result);
        m_context.GetVariables().SetString("s.result", result);
    }
}

} // namespace tavmere
