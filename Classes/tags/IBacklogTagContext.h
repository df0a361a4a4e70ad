// What the backlog tags see of the engine besides its one object for telling mistakes: the backlog settings and the
// save's layer records (both the engine's own, which live as long), and the engine's backlog, variables, current
// message layer and layer tree.
#pragma once

#include "engine/ITagMistakes.h"
#include "engine/TagFamily.h"

#include <memory>
#include <string>

namespace tavmere
{

class CBackLog;
class CLayerSet;
class CLayerRecords;
class CScriptBlock;
class CTavmereVariables;
struct CBacklogSettings;

class IBacklogTagContext : public CTagFamilyContext
{
public:
    IBacklogTagContext(ITagMistakes &mistakes, CBacklogSettings &settings, CLayerRecords &layerRecords)
        : m_mistakes(mistakes), m_settings(settings), m_layerRecords(layerRecords)
    {}

    ITagMistakes &GetMistakes() const { return m_mistakes; }
    CBacklogSettings &GetSettings() const { return m_settings; }
    CLayerRecords &GetLayerRecords() const { return m_layerRecords; }

    // The backlog and the variables (a load replaces both of the engine's).
    virtual CBackLog &GetBackLog() = 0;
    virtual CTavmereVariables &GetVariables() = 0;
    // The name of the current message layer.
    virtual const std::string &GetMessageLayer() const = 0;
    // The backlog's message layer made when the stage has none of its name, the current one staying current.
    virtual void MakeBacklogMessageLayer() = 0;
    // The root of the layer tree; null without a stage.
    virtual CLayerSet *GetRootLayerSet() = 0;
    // A node of the layer tree that shows the backlog as a scrollable column (it shares the backlog).
    virtual std::shared_ptr<CLayerSet> NewBacklogColumn() = 0;
    // A layer path too deep or too long for the tree, in the block's attribute key: the error is told and true
    // returned.
    virtual bool RefuseLayerPath(const CScriptBlock &block, const char *key) = 0;

private:
    ITagMistakes &m_mistakes;
    CBacklogSettings &m_settings;
    CLayerRecords &m_layerRecords;
};

} // namespace tavmere
