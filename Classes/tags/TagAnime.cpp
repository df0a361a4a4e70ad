// Frame animations built from still images: "anime" mode=init makes the animation at a layer id with its first
// frame, mode=add stores a frame that begins at a time, mode=end sets the time at which it starts over. Like the
// other layer tags it changes the prepared state, which shows from the next flip.
#include "tags/CLayerTags.h"

#include "engine/CLayerRecords.h"
#include "engine/CStage.h"
#include "engine/CTavmereNames.h"
#include "foundation/StringUtil.h"
#include "graphics/CAnimationLayer.h"
#include "graphics/CImageLoaders.h"
#include "graphics/CSurfaceManager.h"
#include "graphics/CTavmereLayer.h"
#include "graphics/ILayer.h"
#include "graphics/ILayerFactory.h"
#include "graphics/ISurface.h"
#include "graphics/LayerProperties.h"
#include "tags/LayerTags.h"

#include <memory>
#include <string>

namespace tavmere
{

namespace
{

const char *const MSG_NO_ANIMATION = "指定されたアニメーションが見つかりません。";

} // namespace

void CLayerTags::TagAnime(CScriptBlock &block, bool replay)
{
    CStage *const stage = RenderingStage();
    if (stage == nullptr)
    {
        return;
    }
    ITagMistakes &mistakes = m_context.GetMistakes();
    const std::string &mode = block.GetAttribute("mode");
    const std::string &id = block.GetAttribute("id");
    // A picture that is there but was refused is told with the loader's reason, one that is not with where it was
    // looked for.
    auto error = [&](const char *key, const std::string &value, const char *message) {
        std::string why;
        if (message == MSG_FILE_NOT_LOADED)
        {
            const std::string &refusal = stage->GetImageLoaders()->GetRefusal();
            why = refusal.empty() ? MissingImageNote(mistakes, value, stage->GetImageLoaders().get())
                                  : " (" + refusal + ")";
        }
        mistakes.ReportError(mistakes.TagPlaceOf(block, {{key, value}}), mistakes.GameText(message) + why);
    };
    if (mode == "init" && RefuseLayerPath(mistakes, block, "id"))
    {
        return;
    }
    CSurfaceManager &surfaces = *stage->GetSurfaceManager();

    // The frame comes first, so a file that does not load is reported before the animation is looked up.
    std::shared_ptr<ILayer> frame;
    if (mode != "end")
    {
        std::string refusal;
        const std::shared_ptr<ISurface> surface = surfaces.GetShown(block.GetAttribute("file"), &refusal);
        if (!surface && !refusal.empty())
        {
            mistakes.ReportError(mistakes.TagPlaceOf(block, {{"file", block.GetAttribute("file")}}), refusal);
            return;
        }
        if (!surface)
        {
            error("file", block.GetAttribute("file"), MSG_FILE_NOT_LOADED);
            return;
        }
        std::shared_ptr<ISurface> mask;
        if (block.HasAttribute("mask"))
        {
            mask = surfaces.Get(block.GetAttribute("mask"));
            if (!mask)
            {
                error("mask", block.GetAttribute("mask"), MSG_FILE_NOT_LOADED);
                surfaces.Release(surface);
                return;
            }
        }
        std::string failure;
        std::shared_ptr<ILayer> image =
            MakeImageLayer(*stage->GetLayerFactory(), *stage->GetSurfaceFactory(), surfaces, surface, mask, failure);
        if (!image)
        {
            mistakes.ReportError(mistakes.TagPlaceOf(block, {{"file", block.GetAttribute("file")}}), failure);
            return;
        }
        frame = MakeAnimationFrame(std::move(image), stage->GetSurfaceManager());
        ApplyLayerProperties(frame, block.GetAttributes());
    }

    std::shared_ptr<CAnimationLayer> animation;
    const std::shared_ptr<CLayerSet> node = stage->GetRootLayerSet()->GetChild(id);
    if (node && node->GetKind() == CLayerSet::DISPLAY)
    {
        animation = std::dynamic_pointer_cast<CAnimationLayer>(node->PeekBackProperties());
        if (animation)
        {
            animation = std::dynamic_pointer_cast<CAnimationLayer>(node->GetBackProperties());
        }
    }
    // A frame that goes nowhere hands its images back when it dies with this handler; a frame replaced at a taken
    // time, when the last page holding it lets it go.
    if (mode != "init" && !animation)
    {
        error("id", id, MSG_NO_ANIMATION);
        return;
    }

    const uint32_t time = uint32_t(DecimalToInt(block.GetAttribute("time")));
    if (mode == "init")
    {
        animation = std::make_shared<CAnimationLayer>();
        animation->Start(frame);
        TagLydel(block, replay);
        stage->GetRootLayerSet()->SetChild(
            id,
            std::make_shared<CTavmereLayer>(stage->GetSurfaceManager(), std::shared_ptr<IDisplayObject>(animation)));
    }
    else if (mode == "add")
    {
        animation->AddFrame(frame, time);
    }
    else if (mode == "end")
    {
        animation->AddFrame(nullptr, time);
    }

    if (replay)
    {
        return;
    }
    if (mode == "init")
    {
        m_context.GetLayerRecords().GetLists()[id] = {block};
    }
    else if (AppendLayerRecord(m_context.GetLayerRecords().GetLists(), block))
    {
        m_context.LogAt(TRACE, mistakes.TagPlaceOf(block, {{"id", id}}),
                        "the oldest frame record of the animation was dropped");
    }
}

} // namespace tavmere
