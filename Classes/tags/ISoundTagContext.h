// What the sound tags see of the engine besides its one object for telling mistakes: the engine's sound (with the
// records a save keeps of it), the variables, whether the player skips, and the page's records.
#pragma once

#include "engine/ITagMistakes.h"
#include "engine/TagFamily.h"

namespace tavmere
{

class CEngineSound;
class CScriptBlock;
class CTavmereVariables;

class ISoundTagContext : public CTagFamilyContext
{
public:
    // The mistakes are told through the engine's object for them; the sound is the engine's, which lives as long.
    ISoundTagContext(ITagMistakes &mistakes, CEngineSound &sound) : m_mistakes(mistakes), m_sound(sound) {}

    ITagMistakes &GetMistakes() const { return m_mistakes; }
    CEngineSound &GetSound() const { return m_sound; }

    // The variables (a load replaces the engine's) and whether the player skips.
    virtual CTavmereVariables &GetVariables() = 0;
    virtual bool IsSkipping() const = 0;

    // The current page's records: a voice joins them for the backlog.
    virtual void RecordMessageBlock(const CScriptBlock &block) = 0;

private:
    ITagMistakes &m_mistakes;
    CEngineSound &m_sound;
};

} // namespace tavmere
