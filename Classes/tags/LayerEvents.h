// What the layer-event tags share: the names of a layer's mouse events, the binding of a handler on a node of the
// layer tree (a group passes it on to the layers below it), and the bounded layer records of the handler tags.
#pragma once

#include "graphics/ILayer.h"
#include "script/CScriptBlock.h"

#include <string>

namespace tavmere
{

class CLayerSet;
class CLayerRecords;

// The event named by a tag's type= ("click" ... "dragout"); false for any other text.
bool LayerEventFromName(const std::string &name, ILayer::EVENT_TYPE &type);

// The handler of one event of the node (an empty one removes it); a group hands it to every layer below it, at
// any depth, in its shown and its prepared children.
void SetLayerEventHandler(CLayerSet &node, ILayer::EVENT_TYPE type, const ILayer::EventHandler &handler);

// Appends a handler tag's block to the layer records of its id (a bounded list). Only the last handler block of an
// event counts when a restored game replays them, so beyond a few blocks of one event the oldest of that event is
// dropped; true when one was.
bool AppendHandlerRecord(CLayerRecords &layerRecords, const CScriptBlock &block, ILayer::EVENT_TYPE type);

} // namespace tavmere
