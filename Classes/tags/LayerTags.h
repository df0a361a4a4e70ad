// What the layer tags share: their messages, and the layer records that grow with every use of a tag
// ("lyedit", the frames of "anime"), kept to a bounded length so that a scenario looping over such a tag cannot
// make its saves grow past what the reader accepts, nor a restore replay without end.
#pragma once

#include "engine/CLayerRecords.h"
#include "foundation/BoundedList.h"

#include <memory>
#include <string>

namespace tavmere
{

class CImageLoaders;
class CSurfaceManager;
class ITagMistakes;
class ILayer;
class ILayerFactory;
class ISurface;
class ISurfaceFactory;

// Scenario messages; each follows "file(line): [tag key="value"] ".
constexpr const char *MSG_FILE_NOT_LOADED = "指定されたファイルは見つからないか、非対応形式です。";
constexpr const char *MSG_LAYER_NOT_FOUND = "指定されたレイヤーが見つかりません。";
constexpr const char *MSG_LAYER_NOT_MADE = "レイヤーIDの階層が深すぎるか長すぎるため、レイヤーを作成できません。";

// A layer path too deep or too long for the tree (CLayerSet::PathFits), in the block's attribute key: the error line
// is written and true returned, and the tag makes nothing.
bool RefuseLayerPath(ITagMistakes &mistakes, const CScriptBlock &block, const char *key);

// Where a picture that did not open was looked for, with the extensions the loaders try (none without loaders).
std::string MissingImageNote(ITagMistakes &mistakes, const std::string &name, const CImageLoaders *loaders);

// Appends the block to the records of its "id" (a block without one is not recorded). While the id then holds more
// than LAYER_RECORD_LIMIT blocks, the oldest block of the same tag is dropped and true is returned. Unlike a plain
// bounded list the block that made the layer ("lyc", an "anime" of mode init) stays: without it a restored game
// would lose the layer and every edit with it.
bool AppendLayerRecord(CLayerRecords::BlockListMap &records, const CScriptBlock &block);

// A new image layer showing the surface through the mask (null for none), both taken from the cache, turning and
// scaling about its centre. A mask the layer refuses (of another size) hands its cache reference back at once, and
// so does a grey picture, which the layer shows through a colour copy made with surfaceFactory. Null when no copy
// could be made (every reference handed back; failure then says why, for the tag's line).
std::shared_ptr<ILayer> MakeImageLayer(ILayerFactory &factory, ISurfaceFactory &surfaceFactory,
                                       CSurfaceManager &surfaces, const std::shared_ptr<ISurface> &surface,
                                       const std::shared_ptr<ISurface> &mask, std::string &failure);

} // namespace tavmere
