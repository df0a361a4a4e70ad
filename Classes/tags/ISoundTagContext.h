// What the sound tags see of the engine besides its one object for telling mistakes: the engine's sound (with the
// records a save keeps of it), the variables, whether the player skips, and the current page's records. All are the
// engine's own objects, reached by reference.
#pragma once

#include "engine/ITagMistakes.h"
#include "engine/TagFamily.h"

#include <memory>

namespace tavmere
{

class CEngineSound;
class CMessageTextState;
struct CPageRecords;
class CReadingModes;
class CScriptBlock;
class CTavmereVariables;

class ISoundTagContext : public CTagFamilyContext
{
public:
    // The objects live as long as the context. The variables are reached through the engine's pointer to them, which
    // a load replaces; the message text names the current message layer, whose page a voice joins.
    ISoundTagContext(ITagMistakes &mistakes, CEngineSound &sound, const std::shared_ptr<CTavmereVariables> &variables,
                     const CReadingModes &modes, CPageRecords &pageRecords, const CMessageTextState &messageText)
        : m_mistakes(mistakes), m_sound(sound), m_variables(variables), m_modes(modes), m_pageRecords(pageRecords),
          m_messageText(messageText)
    {}

    ITagMistakes &GetMistakes() const { return m_mistakes; }
    CEngineSound &GetSound() const { return m_sound; }
    CTavmereVariables &GetVariables() const { return *m_variables; }
    bool IsSkipping() const;
    // The block joins the current page's records, for the backlog.
    void RecordMessageBlock(const CScriptBlock &block) const;

private:
    ITagMistakes &m_mistakes;
    CEngineSound &m_sound;
    const std::shared_ptr<CTavmereVariables> &m_variables;
    const CReadingModes &m_modes;
    CPageRecords &m_pageRecords;
    const CMessageTextState &m_messageText;
};

} // namespace tavmere
