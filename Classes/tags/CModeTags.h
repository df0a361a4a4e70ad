// The wait tags and the rules of the reading aids: waits for a time, a click, the text, a sound effect or a layer
// movie; skipping, automode, hiding the message window, the right-click scenario, the autosave, the already-read
// bookkeeping and the key roles. They see the engine through IModeTagContext.
#pragma once

#include "engine/TagFamily.h"
#include "tags/IModeTagContext.h"

#include <memory>
#include <vector>

namespace tavmere
{

struct CEngineServices;
class CScriptBlock;

// A handler object lives for one tag: the state is the engine's reading aids and its caret.
class CModeTags
{
public:
    explicit CModeTags(IModeTagContext &context) : m_context(context) {}

    // The family's rows of the tag vocabulary, and its context on a running engine (CModeTagContext.cpp, beside it).
    static const std::vector<CTagFamilyRow> &GetRows();
    static std::unique_ptr<CTagFamilyContext> NewContext(const CEngineServices &services);

    void TagWait(CScriptBlock &block, bool replay);
    void TagSkip(CScriptBlock &block, bool replay);
    void TagAutomode(CScriptBlock &block, bool replay);
    void TagExec(CScriptBlock &block, bool replay);
    void TagAlreadyread(CScriptBlock &block, bool replay);
    void TagHide(CScriptBlock &block, bool replay);
    void TagRclick(CScriptBlock &block, bool replay);
    void TagAutosave(CScriptBlock &block, bool replay);
    void TagKeyconfig(CScriptBlock &block, bool replay);

private:
    IModeTagContext &m_context;
};

} // namespace tavmere
