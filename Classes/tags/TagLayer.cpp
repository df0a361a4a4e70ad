// Making and deleting image layers of the layer tree, and showing the prepared picture. Making and deleting act
// on the tree's prepared (back) state, which the screen shows from the next flip or transition on; each layer
// keeps the blocks that made it for a restored game.
#include "tags/CLayerTags.h"

#include "engine/CLayerRecords.h"
#include "engine/CStage.h"
#include "engine/CTavmereNames.h"
#include "engine/EngineMessages.h"
#include "foundation/StringUtil.h"
#include "graphics/CImageLoaders.h"
#include "graphics/CSurface.h"
#include "graphics/CSurfaceManager.h"
#include "graphics/CTavmereLayer.h"
#include "graphics/GreyPicture.h"
#include "graphics/ILayer.h"
#include "graphics/ILayerFactory.h"
#include "graphics/ISurface.h"
#include "tags/LayerTags.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tavmere
{

namespace
{

// The debug line of the surfaces of a map: the title, their size in MiB and their names each followed by ", ".
std::string SurfacesLine(const char *title, const CSurfaceManager::SurfaceMap &surfaces)
{
    float bytes = 0.0f;
    std::string names;
    for (const auto &entry : surfaces)
    {
        names += entry.first;
        names += ", ";
        bytes += static_cast<float>(entry.second->GetByteSize());
    }
    const float megabytes = bytes / 1024.0f / 1024.0f;
    char size[64];
    std::snprintf(size, sizeof size, "(%fMB): ", double(megabytes));
    return title + (size + names);
}

// A recorded block of the new block's tag that did not make the layer.
bool DroppableRecord(const CScriptBlock &recorded, const CScriptBlock &block)
{
    return recorded.GetTagName() == block.GetTagName() &&
           !(recorded.GetTagName() == "anime" && recorded.GetAttribute("mode") == "init");
}

// A blank surface no larger than any surface may be: each side is checked before the two are multiplied, and
// the size is computed in 64 bits.
bool BlankSizeFits(int width, int height, int bytesPerPixel)
{
    if (width < 1 || height < 1 || width > CSurface::MAX_SIDE || height > CSurface::MAX_SIDE)
    {
        return false;
    }
    return int64_t(width) * int64_t(height) * bytesPerPixel <= CSurface::MAX_BYTES;
}

} // namespace

bool AppendLayerRecord(CLayerRecords::BlockListMap &records, const CScriptBlock &block)
{
    if (!block.HasAttribute("id"))
    {
        return false;
    }
    // The callers write their own notice.
    return AppendBoundedWhere(records[block.GetAttribute("id")], block, LAYER_RECORD_LIMIT, nullptr,
                              [&block](const CScriptBlock &recorded) { return DroppableRecord(recorded, block); }) != 0;
}

std::shared_ptr<ILayer> MakeImageLayer(ILayerFactory &factory, ISurfaceFactory &surfaceFactory,
                                       CSurfaceManager &surfaces, const std::shared_ptr<ISurface> &surface,
                                       const std::shared_ptr<ISurface> &mask, std::string &failure)
{
    // A grey picture the caller did not take through GetShown: its own copy. The grey picture itself goes back to
    // the cache at once: a mask or a rule of the same name reads it there.
    std::string refusal;
    const std::shared_ptr<ISurface> shown = ShownPicture(surfaceFactory, surface, &refusal);
    if (shown != surface)
    {
        surfaces.Release(surface);
    }
    if (!shown)
    {
        failure = refusal.empty() ? "a grey picture is not shown: no colour copy of it could be made" : refusal;
        surfaces.Release(mask);
        return nullptr;
    }
    shown->Retire();
    std::shared_ptr<ILayer> layer = factory.Create();
    layer->SetSurface(shown);
    if (mask)
    {
        layer->SetMask(mask);
        if (layer->GetMask() != mask)
        {
            surfaces.Release(mask);
        }
    }
    layer->SetAnchorX(layer->GetWidth() / 2);
    layer->SetAnchorY(layer->GetHeight() / 2);
    return layer;
}

std::string MissingImageNote(ITagMistakes &mistakes, const std::string &name, const CImageLoaders *loaders)
{
    return mistakes.MissingFileNote(name, loaders ? loaders->GetLoaderExtensions() : std::vector<std::string>());
}

bool RefuseLayerPath(ITagMistakes &mistakes, const CScriptBlock &block, const char *key)
{
    const std::string &path = block.GetAttribute(key);
    if (CLayerSet::PathFits(path))
    {
        return false;
    }
    // Only the path's beginning goes into the line: the path may be far longer than a line should be.
    constexpr int SHOWN = 64;
    const std::string shown = SubstringByChars(path, 0, SHOWN, mistakes.GetCharset());
    mistakes.ReportError(mistakes.TagPlaceOf(block, {{key, shown + (shown.size() < path.size() ? "..." : "")}}),
                         "(" + std::to_string(path.size()) + " bytes) " + mistakes.GameText(MSG_LAYER_NOT_MADE));
    return true;
}

void CLayerTags::TagLyc(CScriptBlock &block, bool replay)
{
    CStage *const stage = RenderingStage();
    if (stage == nullptr)
    {
        return;
    }
    ITagMistakes &mistakes = m_context.GetMistakes();
    const std::string &id = block.GetAttribute("id");
    if (id.empty())
    {
        // The deletion it begins with would find every layer of the tree and the insertion none.
        mistakes.ReportError(mistakes.TagPlaceOf(block), "id= names no layer");
        return;
    }
    if (RefuseLayerPath(mistakes, block, "id"))
    {
        return;
    }
    // looked: the picture was looked for (and not taken from the surface cache): what refused it, if anything, is
    // said; otherwise where it was looked for.
    const auto notLoaded = [&](const char *key, bool looked) {
        const CImageLoaders *loaders = stage->GetImageLoaders().get();
        const std::string refusal = looked ? loaders->GetRefusal() : std::string();
        const std::string why =
            refusal.empty() ? MissingImageNote(mistakes, block.GetAttribute(key), loaders) : " (" + refusal + ")";
        mistakes.ReportError(
            mistakes.TagPlaceOf(
                block, {{key, ShortenedForLine(block.GetAttribute(key), SHOWN_NAME_CHARS, mistakes.GetCharset())}}),
            mistakes.GameText(MSG_FILE_NOT_LOADED) + why);
    };
    CSurfaceManager &surfaces = *stage->GetSurfaceManager();
    // A blank colour layer names no file: nothing to look up (nor to report as missing).
    const std::string &file = block.GetAttribute("file");
    std::string refusal;
    std::shared_ptr<ISurface> surface = file.empty() ? nullptr : surfaces.GetShown(file, &refusal);
    if (!surface && !refusal.empty())
    {
        // Read, but too large to show: the old layer at the id stays.
        mistakes.ReportError(
            mistakes.TagPlaceOf(block, {{"file", ShortenedForLine(file, SHOWN_NAME_CHARS, mistakes.GetCharset())}}),
            refusal);
        return;
    }
    if (!surface)
    {
        if (!block.HasAttribute("width") || !block.HasAttribute("height") || !block.HasAttribute("color"))
        {
            notLoaded("file", !file.empty());
            return;
        }
        // Six digits RRGGBB give a surface without alpha; any other length AARRGGBB (or fewer digits) one with it.
        const std::string &color = block.GetAttribute("color");
        const int width = DecimalToInt(block.GetAttribute("width"));
        const int height = DecimalToInt(block.GetAttribute("height"));
        surface = stage->GetSurfaceFactory()->Create();
        if (!BlankSizeFits(width, height, 4) ||
            surface->Init(width, height, color.size() == 6 ? ISurface::BITS_24 : ISurface::BITS_32, 0))
        {
            // Nothing to fill: the old layer at the id stays. No file was asked for: the size is what is wrong.
            mistakes.ReportError(mistakes.TagPlaceOf(block, {{"width", block.GetAttribute("width")},
                                                             {"height", block.GetAttribute("height")}}),
                                 "a blank layer of " + std::to_string(width) + " x " + std::to_string(height) +
                                     " is not made: each side must be 1 to " + std::to_string(CSurface::MAX_SIDE) +
                                     " pixels and the whole at most " +
                                     std::to_string(static_cast<long long>(CSurface::MAX_BYTES)) + " bytes");
            return;
        }
        surface->Lock();
        surface->Fill(ReadUnsigned32(color.c_str(), 16));
        surface->Commit();
        surface->Unlock();
    }
    std::shared_ptr<ISurface> mask;
    if (block.HasAttribute("mask"))
    {
        mask = surfaces.Get(block.GetAttribute("mask"));
        if (!mask || mask->GetPixelBits() != ISurface::BITS_8)
        {
            notLoaded("mask", !mask);
            surfaces.Release(surface);
            if (mask)
            {
                surfaces.Release(mask);
            }
            return;
        }
    }
    std::string failure;
    const std::shared_ptr<ILayer> layer =
        MakeImageLayer(*stage->GetLayerFactory(), *stage->GetSurfaceFactory(), surfaces, surface, mask, failure);
    if (!layer)
    {
        // As any picture that is not shown: the old layer at the id stays.
        mistakes.ReportError(
            mistakes.TagPlaceOf(block, {{"file", ShortenedForLine(file, SHOWN_NAME_CHARS, mistakes.GetCharset())}}),
            failure);
        return;
    }
    TagLydel(block, replay);
    stage->GetRootLayerSet()->SetChild(id, std::make_shared<CTavmereLayer>(stage->GetSurfaceManager(), layer));
    if (!replay)
    {
        m_context.GetLayerRecords().GetLists()[id] = {block};
    }
}

void CLayerTags::TagLydel(CScriptBlock &block, bool replay)
{
    CStage *const stage = RenderingStage();
    if (stage == nullptr)
    {
        return;
    }
    // An empty id would report every layer of the tree while removing none of them.
    const std::string &id = block.GetAttribute("id");
    if (!id.empty())
    {
        std::vector<std::string> deleted;
        stage->DeleteLayer(id, &deleted);
        if (!replay)
        {
            for (const std::string &path : deleted)
            {
                m_context.GetLayerRecords().GetLists().erase(path);
            }
        }
    }
    if (m_context.IsDebugMode())
    {
        const CSurfaceManager &surfaces = *stage->GetSurfaceManager();
        m_context.Log(TRACE, SurfacesLine("Active", surfaces.GetActive()));
        m_context.Log(TRACE, SurfacesLine("Cache ", surfaces.GetCached()));
    }
}

void CLayerTags::TagUidel(CScriptBlock &block, bool /*replay*/)
{
    if (m_context.GetStage())
    {
        m_context.GetStage()->GetUIObjects().erase(block.GetAttribute("id"));
    }
}

void CLayerTags::TagFlip(CScriptBlock & /*block*/, bool /*replay*/)
{
    m_context.FlipStage();
}

} // namespace tavmere
