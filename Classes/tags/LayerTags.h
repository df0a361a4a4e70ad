// What the layer tags share: their messages, and the layer records that grow with every use of a tag
// ("lyedit", the frames of "anime"), kept to a bounded length so that a scenario looping over such a tag cannot
// make its saves grow past what the reader accepts, nor a restore replay without end.
#pragma once

#include "engine/CSaveData.h"

#include <cstddef>

namespace tavmere
{

// Scenario messages; each follows "file(line): [tag key="value"] ".
constexpr const char *MSG_FILE_NOT_LOADED = "指定されたファイルは見つからないか、非対応形式です。";
constexpr const char *MSG_LAYER_NOT_FOUND = "指定されたレイヤーが見つかりません。";

// The blocks of one tag kept per layer id; the block that made the layer does not count.
constexpr size_t MAX_APPENDED_LAYER_RECORDS = 256;

// Appends the block to the records of its "id" (a block without one is not recorded). When the id then holds more than
// the limit of blocks of the block's tag (an "anime" of mode init not counted), the oldest of them is dropped and true
// is returned.
bool AppendLayerRecord(CSaveData::BlockListMap &records, const CScriptBlock &block);

} // namespace tavmere
