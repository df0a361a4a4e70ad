// Editing an image layer's picture for good: inverting it, adding or multiplying a colour, or painting another
// layer into it. The layer first gets a private copy of its picture, so the cached image and every other layer
// showing it stay as they were; the copy is set on both pages, so the edit shows at once.
#include "tags/CLayerTags.h"

#include "engine/CLayerRecords.h"
#include "engine/CStage.h"
#include "engine/CTavmereNames.h"
#include "foundation/CMatrix2D.h"
#include "foundation/StringUtil.h"
#include "graphics/CLayer.h"
#include "graphics/CLayerSet.h"
#include "graphics/CSurfaceManager.h"
#include "graphics/CTavmereLayer.h"
#include "graphics/ISurface.h"
#include "tags/LayerTags.h"
#include "win32/graphics/CNullRenderer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace tavmere
{

namespace
{

const char *const MSG_NO_SURFACE = "このレイヤーにはサーフェイスがありません。";
const char *const MSG_NO_PIXELS = "このレイヤーはピクセル操作できません。lycタグで useclickablethreshold を 1 "
                                  "にしないとピクセル操作できません。";
const char *const MSG_NOT_EDITABLE =
    "このレイヤーはピクセル操作できません。24ビットか32ビットの画像だけを編集できます。";

// Calls f(pixel) on every 4-byte pixel (blue, green, red, alpha) of a locked 24- or 32-bit surface.
template <typename F> void ForEachPixel(ISurface &surface, F f)
{
    const int width = surface.GetWidth();
    for (int y = 0; y < surface.GetHeight(); ++y)
    {
        uint8_t *pixel = surface.GetLine(y);
        if (!pixel)
        {
            continue;
        }
        for (int x = 0; x < width; ++x, pixel += 4)
        {
            f(pixel);
        }
    }
}

// The colour value's bytes from lowest to highest, which meet a pixel's blue, green, red and alpha.
void ColorBytes(const std::string &text, uint8_t bytes[4])
{
    const uint32_t color = ReadUnsigned32(text.c_str(), 16);
    for (int i = 0; i < 4; ++i)
    {
        bytes[i] = uint8_t(color >> (8 * i));
    }
}

} // namespace

void CLayerTags::TagLyedit(CScriptBlock &block, bool replay)
{
    CStage *const stage = RenderingStage();
    if (stage == nullptr)
    {
        return;
    }
    const std::string &id = block.GetAttribute("id");
    ITagMistakes &mistakes = m_context.GetMistakes();
    auto warn = [&](const char *key, const std::string &value, const char *message) {
        m_context.LogAt(WARNING, mistakes.TagPlaceOf(block, {{key, value}}), mistakes.GameText(message));
    };
    const std::shared_ptr<CLayerSet> node = stage->GetRootLayerSet()->GetChild(id);
    if (!node)
    {
        warn("id", id, MSG_LAYER_NOT_FOUND);
        return;
    }
    const std::shared_ptr<ISurface> old = node->GetSurface();
    if (!old)
    {
        warn("id", id, MSG_NO_SURFACE);
        return;
    }
    // The pixel loops read 4-byte pixels: a greyscale picture is refused rather than read past its rows.
    if (old->GetPixelBits() != ISurface::BITS_24 && old->GetPixelBits() != ISurface::BITS_32)
    {
        warn("id", id, MSG_NOT_EDITABLE);
        return;
    }
    old->Lock();
    if (!old->GetLine(0))
    {
        old->Unlock();
        warn("id", id, MSG_NO_PIXELS);
        return;
    }

    // The private copy, row by row. The two surfaces may pad their rows differently: only the bytes both rows
    // hold are copied.
    const int height = old->GetHeight();
    const std::shared_ptr<ISurface> copy = stage->GetSurfaceFactory()->Create();
    if (copy->Init(old->GetWidth(), height, old->GetPixelBits(), 0))
    {
        old->Unlock();
        warn("id", id, MSG_NO_PIXELS);
        return;
    }
    copy->Lock();
    const size_t rowBytes = size_t(std::min(old->GetPitch(), copy->GetPitch()));
    for (int y = 0; y < height; ++y)
    {
        const uint8_t *from = old->GetLine(y);
        uint8_t *to = copy->GetLine(y);
        if (from && to)
        {
            std::memcpy(to, from, rowBytes);
        }
    }
    copy->Commit();
    copy->Unlock();
    old->Unlock();
    stage->GetSurfaceManager()->Release(old);
    node->SetSurface(copy);

    const std::string &mode = block.GetAttribute("mode");
    if (mode == "negative" || mode == "add" || mode == "multiply")
    {
        uint8_t color[4];
        ColorBytes(block.GetAttribute("color"), color);
        copy->Lock();
        if (mode == "negative")
        {
            ForEachPixel(*copy, [](uint8_t *p) {
                p[0] = uint8_t(255 - p[0]);
                p[1] = uint8_t(255 - p[1]);
                p[2] = uint8_t(255 - p[2]);
            });
        }
        else if (mode == "add")
        {
            ForEachPixel(*copy, [&color](uint8_t *p) {
                for (int i = 0; i < 4; ++i)
                {
                    p[i] = uint8_t(std::min(255, p[i] + color[i]));
                }
            });
        }
        else
        {
            ForEachPixel(*copy, [&color](uint8_t *p) {
                for (int i = 0; i < 3; ++i)
                {
                    p[i] = uint8_t(p[i] * color[i] / 256);
                }
            });
        }
        copy->Commit();
        copy->Unlock();
    }
    else if (mode == "blend")
    {
        const std::string &srcId = block.GetAttribute("src");
        const std::shared_ptr<CLayerSet> src = stage->GetRootLayerSet()->GetChild(srcId);
        if (!src)
        {
            warn("src", srcId, MSG_LAYER_NOT_FOUND);
            return;
        }
        // The src layer as it is prepared, painted at its own place measured from the copy's top-left corner.
        const auto renderer = std::make_shared<CNullRenderer>();
        renderer->SetRenderTarget(copy.get());
        const auto painter = std::make_shared<CLayer>(renderer);
        const std::shared_ptr<IDisplayObject> shown = src->PeekBackProperties();
        painter->SetLeft(shown->GetX());
        painter->SetTop(shown->GetY());
        painter->SetAlpha(shown->GetAlpha());
        painter->SetAnchorX(shown->GetAnchorX());
        painter->SetAnchorY(shown->GetAnchorY());
        painter->SetXScale(shown->GetXScale());
        painter->SetYScale(shown->GetYScale());
        painter->SetRotate(shown->GetRotate());
        painter->SetReverseX(shown->GetReverseX());
        painter->SetReverseY(shown->GetReverseY());
        // An unset clip (no size) stays unset: copied by its edges it would become one pixel.
        if (shown->GetClip().GetWidth() != 0 || shown->GetClip().GetHeight() != 0)
        {
            painter->SetClip(shown->GetClip());
        }
        painter->SetLayerMode(shown->GetLayerMode());
        painter->SetVisible(shown->GetVisible());
        painter->SetColorKey(src->GetColorKey());
        painter->SetSurface(src->GetSurface());
        painter->SetMask(src->GetMask());
        CMatrix2D identity;
        identity.SetIdentity();
        copy->Lock();
        painter->Draw(identity, 255.0f);
        copy->Commit();
        copy->Unlock();
    }

    if (!replay && AppendLayerRecord(m_context.GetLayerRecords().GetLists(), block))
    {
        m_context.LogAt(TRACE, mistakes.TagPlaceOf(block, {{"id", id}}),
                        "the oldest edit of the layer was dropped from its records");
    }
}

} // namespace tavmere
