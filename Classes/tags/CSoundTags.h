// The sound tags: background music (one current track, and the previous one while a cross-fade runs), sound
// effects under script-chosen ids, and voices, which play as effects and join the page's records so that the
// backlog can play them again. They see the engine through ISoundTagContext.
#pragma once

#include "engine/TagFamily.h"
#include "tags/ISoundTagContext.h"

#include <memory>
#include <vector>

namespace tavmere
{

struct CEngineServices;
class CEngineSound;
class CScriptBlock;
class CSoundManager;

// A handler object lives for one tag: all the state is the engine's sound and the save's records.
class CSoundTags
{
public:
    explicit CSoundTags(ISoundTagContext &context) : m_context(context) {}

    // The family's rows of the tag vocabulary, and its context on a running engine (CSoundTagContext.cpp, beside it).
    static const std::vector<CTagFamilyRow> &GetRows();
    static std::unique_ptr<CTagFamilyContext> NewContext(const CEngineServices &services);

    void TagSplay(CScriptBlock &block, bool replay);
    void TagSxfade(CScriptBlock &block, bool replay);
    void TagSfadeout(CScriptBlock &block, bool replay);
    void TagSfade(CScriptBlock &block, bool replay);
    void TagSpan(CScriptBlock &block, bool replay);
    void TagSeplay(CScriptBlock &block, bool replay);
    void TagSefadeout(CScriptBlock &block, bool replay);
    void TagSefade(CScriptBlock &block, bool replay);
    void TagSepan(CScriptBlock &block, bool replay);
    void TagVoice(CScriptBlock &block, bool replay);
    void TagEndVoice(CScriptBlock &block, bool replay);

private:
    // The new current music started (or its failure reported) and recorded.
    void StartMusic(CScriptBlock &block, bool replay);

    ISoundTagContext &m_context;
};

} // namespace tavmere
