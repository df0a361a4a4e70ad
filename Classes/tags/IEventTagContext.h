// What the event tags see of the engine besides its one object for telling mistakes: the handlers the engine keeps,
// the save's layer records and the sound (the engine's own, which live as long), and the engine's layer tree, the
// current scenario file, the action that runs a handler block and its trace log.
#pragma once

#include "engine/ITagMistakes.h"
#include "engine/TagFamily.h"
#include "graphics/ILayer.h"

#include <string>

namespace tavmere
{

class CEngineSound;
class CLayerSet;
class CLayerRecords;
class CScriptBlock;
struct CEventHandlers;

class IEventTagContext : public CTagFamilyContext
{
public:
    IEventTagContext(ITagMistakes &mistakes, CEventHandlers &handlers, CLayerRecords &layerRecords, CEngineSound &sound)
        : m_mistakes(mistakes), m_handlers(handlers), m_layerRecords(layerRecords), m_sound(sound)
    {}

    ITagMistakes &GetMistakes() const { return m_mistakes; }
    CEventHandlers &GetHandlers() const { return m_handlers; }
    CLayerRecords &GetLayerRecords() const { return m_layerRecords; }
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
    CLayerRecords &m_layerRecords;
    CEngineSound &m_sound;
};

} // namespace tavmere
