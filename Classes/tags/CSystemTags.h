// The system tags (files, the cursor, the browser, the window title, the log and the debug mode, native calls, the
// tags kept for other platforms), the dialog and text input tags, the web tags, the save and load tags and the movie
// tag. They see the engine through ISystemTagContext; what they leave for the engine's frame is its CEngineSystem.
#pragma once

#include "engine/TagFamily.h"
#include "tags/ISystemTagContext.h"

#include <memory>
#include <vector>

namespace tavmere
{

struct CEngineServices;
class CScriptBlock;

// A handler object lives for one tag.
class CSystemTags
{
public:
    explicit CSystemTags(ISystemTagContext &context) : m_context(context) {}

    // The family's rows of the tag vocabulary, and its context on a running engine (CSystemTagContext.cpp, beside it).
    static const std::vector<CTagFamilyRow> &GetRows();
    static std::unique_ptr<CTagFamilyContext> NewContext(const CEngineServices &services);

    // System tags (TagSystem.cpp).
    void TagFile(CScriptBlock &block, bool replay);
    void TagMouse(CScriptBlock &block, bool replay);
    void TagOpenbrowser(CScriptBlock &block, bool replay);
    void TagCaption(CScriptBlock &block, bool replay);
    void TagDebugprint(CScriptBlock &block, bool replay);
    void TagDebug(CScriptBlock &block, bool replay);
    void TagCallnative(CScriptBlock &block, bool replay);
    void TagVibrate(CScriptBlock &block, bool replay);
    void TagDirection(CScriptBlock &block, bool replay);
    void TagStatusbar(CScriptBlock &block, bool replay);

    // The movie tag (TagVideo.cpp).
    void TagVideo(CScriptBlock &block, bool replay);

    // Dialog and input tags (TagDialog.cpp, TagIme.cpp), the web tags (TagHttp.cpp; "httpget" and "httppost" share
    // TagHttpget).
    void TagDialog(CScriptBlock &block, bool replay);
    void TagIme(CScriptBlock &block, bool replay);
    void TagHttpget(CScriptBlock &block, bool replay);
    void TagUnison(CScriptBlock &block, bool replay);

    // Save and load tags (TagSaveLoad.cpp).
    void TagSave(CScriptBlock &block, bool replay);
    void TagLoad(CScriptBlock &block, bool replay);

private:
    ISystemTagContext &m_context;
};

} // namespace tavmere
