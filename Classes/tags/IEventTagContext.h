// What the event tags see of the engine besides its one object for telling mistakes: the handlers the engine keeps,
// the save's layer records and the sound (the engine's own, which live as long), and the engine's layer tree, the
// current scenario file, the action that runs a handler block and its trace log.
#pragma once

#include "graphics/ILayer.h"
#include "tags/ITagMistakes.h"
#include "tags/TagFamily.h"

#include <string>

namespace tavmere
{

class CEngineSound;
class CLayerSet;
class CSaveData;
class CScriptBlock;
struct CEventHandlers;

class IEventTagContext : public CTagFamilyContext
{
public:
    IEventTagContext(ITagMistakes &mistakes, CEventHandlers &handlers, CSaveData &saveData, CEngineSound &sound)
        : m_mistakes(mistakes), m_handlers(handlers), m_saveData(saveData), m_sound(sound)
    {}

    ITagMistakes &GetMistakes() const { return m_mistakes; }
    CEventHandlers &GetHandlers() const { return m_handlers; }
    CSaveData &GetSaveData() const { return m_saveData; }
    CEngineSound &GetSound() const { return m_sound; }

    // The root of the layer tree; null without a stage.
    virtual CLayerSet *GetRootLayerSet() = 0;
    // The file of the scenario that runs now.
    virtual const std::string &GetScenarioFile() const = 0;
    // The action that runs the block as an event block: it does nothing once the engine is gone, and runs a copy of
    // its own of the block, so that a handler that replaces or deletes the layer holding it finishes on memory of
    // its own.
    virtual ILayer::EventHandler MakeEventAction(ILayer::EVENT_TYPE type, bool penetration,
                                                 const CScriptBlock &block) = 0;
    // A line of the engine's log at the trace level.
    virtual void Trace(const CPlace &place, const std::string &message) = 0;

private:
    ITagMistakes &m_mistakes;
    CEventHandlers &m_handlers;
    CSaveData &m_saveData;
    CEngineSound &m_sound;
};

} // namespace tavmere
