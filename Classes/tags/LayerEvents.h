// What the layer-event tags share: the action a layer calls when one of its mouse events happens, its binding on
// a node of the layer tree (a group passes it on to the layers below it), and the bounded layer records of the
// handler tags.
#pragma once

#include "graphics/ILayer.h"
#include "script/CScriptBlock.h"

#include <string>

namespace tavmere
{

class CLayerSet;
class CSaveData;
class CTavmere;

// The event named by a tag's type= ("click" ... "dragout"); false for any other text.
bool LayerEventFromName(const std::string &name, ILayer::EVENT_TYPE &type);

// The action that runs the block as an event block through the engine; it does nothing once the engine is gone. It
// copies what it needs before it calls the engine, so that a handler that replaces or deletes the layer holding it
// finishes on memory of its own.
ILayer::EventHandler MakeLayerEventAction(CTavmere &engine, ILayer::EVENT_TYPE type, bool penetration,
                                          const CScriptBlock &block);

// The handler of one event of the node (an empty one removes it); a group hands it to every layer below it, at
// any depth, in its shown and its prepared children.
void SetLayerEventHandler(CLayerSet &node, ILayer::EVENT_TYPE type, const ILayer::EventHandler &handler);

// Appends a handler tag's block to the layer records of its id (a bounded list). Only the last handler block of an
// event counts when a restored game replays them, so beyond a few blocks of one event the oldest of that event is
// dropped; true when one was.
bool AppendHandlerRecord(CSaveData &saveData, const CScriptBlock &block, ILayer::EVENT_TYPE type);

} // namespace tavmere
