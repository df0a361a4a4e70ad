// The stage: renderer set-up, the per-frame update and draw, screen transitions with their rule mask, the
// screenshot and layer deletion.
#include "engine/CStage.h"

#include "files/CTavmerePackFileFactory.h"
#include "foundation/CBlitRect.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/CRect.h"
#include "foundation/Log.h"
#include "foundation/TweenRegistry.h"
#include "graphics/BlendKernels.h"
#include "graphics/CImageLoaders.h"
#include "graphics/CJpg.h"
#include "graphics/CMja.h"
#include "graphics/CPng.h"
#include "graphics/CPsdLoader.h"
#include "graphics/CSurface.h"
#include "graphics/CSurfaceManager.h"
#include "graphics/CTavmereLayer.h"
#include "graphics/DrawList.h"
#include "graphics/FrameSignature.h"
#include "graphics/GreyPicture.h"
#include "graphics/ILayer.h"
#include "text/CFontRenderer.h"
#include "text/CLinkableTextLayer.h"
#include "win32/CGameWindow.h"
#include "win32/graphics/CGdiRenderer.h"
#include "win32/graphics/CGpuRenderer.h"
#include "win32/graphics/CGraphicsRenderer.h"
#include "win32/graphics/CVideo.h"
#include "win32/graphics/RendererChain.h"
#include "win32/widgets/CWidgetOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace tavmere
{

namespace
{

constexpr uint32_t OPAQUE_BLACK = 0xff000000u;

// With TAVMERE_CHECK_KEPT_FRAMES set, a kept digest is gathered again all the same and compared: a difference is a
// change that was not counted, and stops the run at once (for the test suite, not for players).
bool ChecksKeptDigests()
{
    static const bool checks = [] {
        const char *value = std::getenv("TAVMERE_CHECK_KEPT_FRAMES");
        return value != nullptr && *value != '\0' && *value != '0';
    }();
    return checks;
}

} // namespace

CStage::CStage(CGameWindow *window) : m_window(window)
{
    m_ruleSurface = std::make_shared<CSurface>();
    m_screenshot = std::make_shared<CSurface>();
    m_renderer = std::make_shared<CGraphicsRenderer>();

    // The GPU renderer first unless software rendering is chosen, the software renderer always after it.
    BuildRendererChain(*m_renderer, window != nullptr ? window->GetHwnd() : nullptr, GetRendererChoice());
    m_softwareScreen = std::dynamic_pointer_cast<CGdiRenderer>(m_renderer->GetCurrentRenderer());

    const CDynamicVariables &board = *CDynamicVariables::GetInstance();
    // A size that is not set (or makes no sense) is the back buffer's.
    m_screenWidth = board.GetInt("ini.Width");
    m_screenHeight = board.GetInt("ini.Height");
    if (m_screenWidth <= 0)
    {
        m_screenWidth = m_renderer->GetWidth();
    }
    if (m_screenHeight <= 0)
    {
        m_screenHeight = m_renderer->GetHeight();
    }
    m_sideCut = board.GetBool("ini.SideCut");

    m_layerFactory = m_renderer->GetLayerFactory();
    m_surfaceFactory = m_renderer->GetSurfaceFactory();
    m_fileFactory = std::make_shared<CTavmerePackFileFactory>();
    m_imageLoaders = std::make_shared<CImageLoaders>(m_fileFactory);
    m_imageLoaders->AddLoader(std::make_shared<CPng>());
    m_imageLoaders->AddLoader(std::make_shared<CJpg>());
    m_imageLoaders->AddLoader(std::make_shared<CPsdLoader>());
    if (!HasRenderer())
    {
        // Nothing can be made without a renderer's factories; the start fails on this.
        Log(LOG_ERROR, "no renderer could start in the game window");
        return;
    }

    m_surfaceManager =
        std::make_shared<CSurfaceManager>(m_surfaceFactory, m_imageLoaders, board.GetInt("ini.SurfaceCacheSize"));
    m_rootLayerSet = std::make_shared<CTavmereLayer>(m_surfaceManager);

    m_transitionLayer = m_layerFactory->Create();
    std::shared_ptr<ISurface> prepared = m_surfaceFactory->Create();
    prepared->Init(m_screenWidth, m_screenHeight, ISurface::BITS_24, ISurface::FLAG_RENDER_TARGET);
    m_transitionLayer->SetSurface(prepared);

    m_transitionMask = m_surfaceFactory->Create();
    if (m_transitionMask->Init(m_screenWidth, m_screenHeight, ISurface::BITS_8, 0) &&
        m_transitionMask->Init(m_screenWidth, m_screenHeight, ISurface::BITS_32, 0))
    {
        m_transitionMask.reset();
    }
    if (!m_ruleSurface->Init(m_screenWidth, m_screenHeight, ISurface::BITS_8, 0))
    {
        m_ruleSurface->Clear();
    }

    m_sideBand1 = m_layerFactory->Create();
    m_sideBand2 = m_layerFactory->Create();
    m_sideBandSurface = m_surfaceFactory->Create();
    m_sideBand1->SetSurface(m_sideBandSurface);
    m_sideBand2->SetSurface(m_sideBandSurface);

    const std::string sidePicture = board.GetString("ini.SidePicture");
    if (!sidePicture.empty())
    {
        m_sidePicture = std::make_shared<CSurface>();
        if (m_imageLoaders->LoadFile(m_sidePicture, sidePicture))
        {
            m_sidePicture.reset();
        }
        // The bands are tiled with the picture's bytes as they stand: a grey picture becomes colour first.
        else if (m_sidePicture->GetPixelBits() == ISurface::BITS_8)
        {
            auto colour = std::make_shared<CSurface>();
            m_sidePicture = CopyGreyAsColour(*m_sidePicture, *colour) ? nullptr : colour;
        }
    }

    // A render target comes back empty after the graphics device was lost: the prepared picture is drawn again.
    if (auto gpu = std::dynamic_pointer_cast<CGpuRenderer>(m_renderer->GetCurrentRenderer()))
    {
        gpu->SetResetCallbacks(this, nullptr, [this]() { m_fullRedraw = true; });
        m_gpuScreen = gpu;
    }

    UpdateLayout();
    m_video = std::make_shared<CVideo>(window, m_renderer, m_layerFactory, m_surfaceFactory);
    m_widgetOverlay = std::make_unique<CWidgetOverlay>(m_layerFactory, m_surfaceFactory);
    // The default message layer, beside the layer tree.
    SelectMessageLayer("", 0);
}

CStage::~CStage()
{
    if (m_gpuScreen)
    {
        m_gpuScreen->RemoveResetCallbacks(this);
    }
    for (const auto &group : m_tweenGroups)
    {
        if (m_messageLayers.count(group.first) == 0)
        {
            continue;
        }
        for (int handle : group.second)
        {
            TweenRegistryCancel(handle);
        }
    }
    // The glyphs of the message layers were made with this stage's renderer: they go before it does.
    m_messageLayers.clear();
    m_currentMessageLayer.reset();
    CFontRenderer::ResetGlyphCache();
}

void CStage::Update()
{
    if (!HasRenderer() || m_transitionState != TRANSITION_NONE)
    {
        return;
    }
    // An event handler may give the engine a new root during the pass: the one being walked stays alive.
    const std::shared_ptr<CTavmereLayer> root = m_rootLayerSet;
    const std::vector<std::shared_ptr<CLinkableTextLayer>> detached = DetachedMessageLayers();
    // Taken before the pass: what the pass itself changes (an event handler, a drag) is seen after it.
    const uint64_t changes = CFrameSignature::GetChangeCount();
    // What the stage walks from goes first; the objects' own parts follow unless the digest is kept.
    CFrameSignature::Begin();
    CFrameSignature::AddValue(root.get());
    const float screen[6] = {m_screenMatrix.GetA(), m_screenMatrix.GetB(), m_screenMatrix.GetTx(),
                             m_screenMatrix.GetC(), m_screenMatrix.GetD(), m_screenMatrix.GetTy()};
    CFrameSignature::AddValue(screen);
    for (const auto &object : m_uiObjects)
    {
        CFrameSignature::AddValue(object.second.get());
    }
    for (const std::shared_ptr<CLinkableTextLayer> &layer : detached)
    {
        CFrameSignature::AddValue(layer.get());
    }
    const uint64_t walkedFrom = CFrameSignature::Get();
    // Nothing the digest is made of changed since the last one was gathered, and nothing follows the clock: the
    // pass still runs (the mouse and the keys reach the objects through it) but adds nothing.
    const bool keep =
        m_signatureKnown && !m_updateMoving && changes == m_signatureChanges && walkedFrom == m_signatureWalkedFrom;
    if (keep && !ChecksKeptDigests())
    {
        CFrameSignature::End();
    }
    // The controls, drawn over the tree, see the mouse first: a press a slider takes reaches no layer under it.
    for (auto &object : m_uiObjects)
    {
        object.second->Update(m_screenMatrix, 255.0f);
    }
    root->Update(m_screenMatrix, 255.0f);
    for (const std::shared_ptr<CLinkableTextLayer> &layer : detached)
    {
        layer->Update(m_screenMatrix, 255.0f);
    }
    if (keep)
    {
        ++m_keptSignatures;
        const bool gathered = CFrameSignature::IsGathering();
        CFrameSignature::End();
        if (CFrameSignature::GetChangeCount() != changes)
        {
            // The pass changed the tree (a handler ran, a drag moved a layer): what this frame shows is not known,
            // so it is drawn, and the next update gathers the digest again.
            m_updateSignature = m_drawnSignature + 1;
            m_signatureKnown = false;
        }
        else if (gathered && (CFrameSignature::Get() != m_updateSignature || CFrameSignature::IsMoving()))
        {
            Log(LOG_ERROR, "a kept frame digest differs from the one gathered again: a change was not counted");
            std::abort();
        }
        return;
    }
    const uint64_t signature = CFrameSignature::Get();
    CFrameSignature::End();
    ++m_gatheredSignatures;
    m_updateSignature = signature;
    m_updateMoving = CFrameSignature::IsMoving();
    m_signatureKnown = true;
    m_signatureChanges = changes;
    m_signatureWalkedFrom = walkedFrom;
}

bool CStage::IsStill() const
{
    if (!HasRenderer())
    {
        return true;
    }
    return !m_updateMoving && m_lastDrawSkipped && !m_forceRedraw && m_clearCounter <= 0 &&
           m_transitionState == TRANSITION_NONE && !(m_video && m_video->IsPlaying()) &&
           !(m_gpuScreen != nullptr && m_gpuScreen->IsDeviceLost()) &&
           !(m_window != nullptr && CWidgetOverlay::HasVisibleControls(m_window->GetHwnd()));
}

bool CStage::DrawIfChanged(bool changed)
{
    if (!HasRenderer())
    {
        return false;
    }
    // The controls are painted last, and only when nothing else decided the frame: an open dialog that shows the
    // same pixels as before is not drawn again.
    // A lost device is reset when a frame starts, and its window shows nothing until then.
    if (!changed && !m_forceRedraw && m_transitionState == TRANSITION_NONE && m_clearCounter <= 0 &&
        m_updateSignature == m_drawnSignature && !(m_gpuScreen != nullptr && m_gpuScreen->IsDeviceLost()) &&
        !(m_window != nullptr && m_widgetOverlay->Refresh(m_window->GetHwnd())))
    {
        ++m_skippedFrames;
        m_lastDrawSkipped = true;
        return false;
    }
    m_lastDrawSkipped = false;
    m_drawnSignature = m_updateSignature;
    ++m_drawnFrames;
    Draw();
    return true;
}

void CStage::Draw()
{
    if (!HasRenderer() || m_video->IsPlaying())
    {
        return;
    }
    const CFrameSignature::CWalk walk;
    const bool forced = m_forceRedraw;
    m_forceRedraw = false;
    m_renderer->RenderStart();
    // Every frame is what the layer tree draws over black: a place no layer covers any more shows black, not
    // what was drawn there before (a hidden or faded picture, the last page's text, the end of a fade).
    const bool cleared = m_clearCounter > 0;
    if (cleared)
    {
        --m_clearCounter;
    }
    // The software renderer draws into its own pixels: the frame is recorded first and only the parts where it
    // differs from the one on screen are cleared, drawn and shown. Other renderers clear and draw the whole frame.
    CGdiRenderer *software =
        m_softwareScreen && m_renderer->GetRenderTarget() == m_softwareScreen.get() ? m_softwareScreen.get() : nullptr;
    if (software == nullptr)
    {
        m_renderer->Clear();
        DrawScene();
        m_renderer->RenderEnd();
        // Software pixels drawn without a record leave nothing to compare the next frame with.
        m_forceRedraw = m_softwareScreen != nullptr;
        return;
    }
    m_frameDraws.Clear();
    {
        const CDrawList::CRecording recording(m_frameDraws, software);
        DrawScene();
    }
    // Whatever else wrote into the screen (a movie, a new size) leaves no frame to compare with; nor does a
    // transition (its mask and prepared picture change without a version) or a shown control (drawn anew).
    const bool complete = cleared || forced || m_transitionState != TRANSITION_NONE ||
                          software->GetContentVersion() != m_shownScreenVersion ||
                          (m_window != nullptr && CWidgetOverlay::HasVisibleControls(m_window->GetHwnd()));
    m_lastDamage = software->DrawChangedParts(m_frameDraws, m_shownDraws, complete, MAX_DAMAGE_PARTS);
    software->PresentRects(m_lastDamage);
    m_shownScreenVersion = software->GetContentVersion();
}

void CStage::DrawScene()
{
    m_rootLayerSet->Draw(m_screenMatrix, 255.0f);
    if (m_transitionState != TRANSITION_NONE)
    {
        // Only what may have changed is drawn again: the picture after a flip or a refit, or while tweens run.
        if (m_fullRedraw || m_rootLayerSet->HasActiveTweens())
        {
            DrawPreparedPicture();
        }
        if (m_transitionState == TRANSITION_RULE)
        {
            PrepareRuleTransition();
        }
        m_transitionLayer->Draw(m_screenMatrix, 255.0f);
    }
    for (auto &object : m_uiObjects)
    {
        object.second->Draw(m_screenMatrix, 255.0f);
    }
    // Above the tree and the transition layer.
    for (const std::shared_ptr<CLinkableTextLayer> &layer : DetachedMessageLayers())
    {
        layer->Draw(m_screenMatrix, 255.0f);
    }
    m_sideBand1->Draw(m_baseMatrix, 255.0f);
    m_sideBand2->Draw(m_baseMatrix, 255.0f);
    if (m_window != nullptr)
    {
        m_widgetOverlay->Draw(m_window->GetHwnd());
    }
}

void CStage::DrawPreparedPicture()
{
    m_fullRedraw = false;
    const std::shared_ptr<ISurface> surface = m_transitionLayer->GetSurface();
    surface->Lock();
    surface->Fill(OPAQUE_BLACK);
    surface->Unlock();
    surface->Commit();
    m_renderer->SetRenderTarget(surface.get());
    m_rootLayerSet->DrawBack(m_baseMatrix, 255.0f);
    m_renderer->SetRenderTarget(nullptr);
}

void CStage::PrepareRuleTransition()
{
    if (m_transitionMask)
    {
        m_transitionLayer->SetMask(m_transitionMask);
        ComputeRuleMask(*m_transitionMask, *m_ruleSurface, m_transitionValue, m_transitionVagueness);
        return;
    }
    // Without a mask the prepared picture fades in over the same course: the value runs from -vagueness to
    // 255 + vagueness.
    const int64_t vagueness = m_transitionVagueness;
    const int64_t span = 255 + 2 * vagueness;
    const int64_t alpha = span > 0 ? (m_transitionValue + vagueness) * 255 / span : 255;
    m_transitionLayer->SetAlpha(static_cast<int>(std::clamp<int64_t>(alpha, 0, 255)));
}

void CStage::ComputeRuleMask(ISurface &mask, ISurface &rule, int value, int vagueness)
{
    const ISurface::PIXEL_BITS bits = mask.GetPixelBits();
    if (bits != ISurface::BITS_8 && bits != ISurface::BITS_32)
    {
        return;
    }
    const int width = mask.GetWidth();
    const int height = mask.GetHeight();
    if (rule.GetPixelBits() != ISurface::BITS_8 || rule.GetWidth() < width || rule.GetHeight() < height || width <= 0 ||
        height <= 0)
    {
        return;
    }
    // The value depends on the rule byte alone: one table per frame, then a lookup per pixel. Values and vagueness
    // come from scripts, so the bounds are computed in 64 bits.
    const int64_t lo = static_cast<int64_t>(value) - vagueness;
    const int64_t hi = static_cast<int64_t>(value) + vagueness;
    const float k = vagueness > 0 ? 256.0f / static_cast<float>(2 * static_cast<int64_t>(vagueness)) : 0.0f;
    uint8_t table[256];
    for (int r = 0; r < 256; ++r)
    {
        if (r <= lo)
        {
            table[r] = 255;
        }
        else if (r >= hi)
        {
            table[r] = 0;
        }
        else
        {
            table[r] = static_cast<uint8_t>(std::floor(static_cast<float>(hi - r) * k));
        }
    }

    mask.Lock();
    rule.Lock();
    for (int y = 0; y < height; ++y)
    {
        const uint8_t *in = rule.GetLine(y);
        uint8_t *out = mask.GetLine(y);
        if (!in || !out)
        {
            break;
        }
        if (bits == ISurface::BITS_8)
        {
            for (int x = 0; x < width; ++x)
            {
                out[x] = table[in[x]];
            }
        }
        else
        {
            for (int x = 0; x < width; ++x)
            {
                out[4 * x + 3] = table[in[x]];
            }
        }
    }
    rule.Unlock();
    mask.Unlock();
    mask.Commit();
}

void CStage::Flip()
{
    if (m_transitionState == TRANSITION_RULE && m_transitionLayer)
    {
        m_transitionLayer->SetMask(nullptr);
        if (!m_transitionMask)
        {
            // The fade that stood in for the mask leaves the layer as a fade expects it.
            m_transitionLayer->SetAlpha(255);
        }
    }
    m_transitionState = TRANSITION_NONE;
    m_fullRedraw = true;
    if (m_rootLayerSet)
    {
        m_rootLayerSet->CommitBack();
    }
}

void CStage::TakeScreenshot()
{
    m_renderer->Capture(m_screenshot);
}

std::shared_ptr<ISurface> CStage::CaptureScreen(int width, int height)
{
    const int capturedWidth = m_screenshot->GetWidth();
    const int capturedHeight = m_screenshot->GetHeight();
    if (capturedWidth <= 0 || capturedHeight <= 0)
    {
        return nullptr;
    }
    auto picture = std::make_shared<CSurface>();
    if (picture->Init(width, height, ISurface::BITS_24, 0))
    {
        return picture;
    }
    // The game screen inside the capture. With side-cut it reaches beyond the captured frame: only the part that
    // was captured is read, scaled into the matching part of the picture, and the rest stays black.
    const float left = m_screenOffsetX;
    const float top = m_screenOffsetY;
    const float screenWidth = static_cast<float>(capturedWidth) - 2 * m_screenOffsetX;
    const float screenHeight = static_cast<float>(capturedHeight) - 2 * m_screenOffsetY;
    if (!(screenWidth > 0) || !(screenHeight > 0))
    {
        return picture;
    }
    const float sourceLeft = std::max(left, 0.0f);
    const float sourceTop = std::max(top, 0.0f);
    const float sourceRight = std::min(left + screenWidth, static_cast<float>(capturedWidth));
    const float sourceBottom = std::min(top + screenHeight, static_cast<float>(capturedHeight));
    if (!(sourceRight > sourceLeft) || !(sourceBottom > sourceTop))
    {
        return picture;
    }
    const bool whole = sourceLeft == left && sourceTop == top && sourceRight == left + screenWidth &&
                       sourceBottom == top + screenHeight;
    if (whole)
    {
        ScaleSurfaceBilinear(left, top, screenWidth, screenHeight, 0, 0, width, height, *m_screenshot, *picture);
        return picture;
    }
    const float xScale = static_cast<float>(width) / screenWidth;
    const float yScale = static_cast<float>(height) / screenHeight;
    const int x0 = static_cast<int>(std::lround((sourceLeft - left) * xScale));
    const int y0 = static_cast<int>(std::lround((sourceTop - top) * yScale));
    const int x1 = static_cast<int>(std::lround((sourceRight - left) * xScale));
    const int y1 = static_cast<int>(std::lround((sourceBottom - top) * yScale));
    CSurface part;
    if (x1 <= x0 || y1 <= y0 || part.Init(x1 - x0, y1 - y0, ISurface::BITS_24, 0))
    {
        return picture;
    }
    ScaleSurfaceBilinear(sourceLeft, sourceTop, sourceRight - sourceLeft, sourceBottom - sourceTop, 0, 0, x1 - x0,
                         y1 - y0, *m_screenshot, part);
    picture->Clear();
    // The part placed at (x0, y0) over the whole picture.
    const CRect from(x0, y0, x1 - x0, y1 - y0, true);
    const CRect to(0, 0, width, height, true);
    const CBlitRect rect(from, to, nullptr, nullptr);
    if (rect.valid)
    {
        BlitCopy(*picture, part, rect);
    }
    return picture;
}

void CStage::DeleteLayer(const std::string &path, std::vector<std::string> *deleted)
{
    if (!m_rootLayerSet)
    {
        return;
    }
    CTavmereLayer::LayerMap removed;
    m_rootLayerSet->CollectLayers(path, removed);
    if (deleted != nullptr)
    {
        for (const auto &layer : removed)
        {
            deleted->push_back(layer.first);
        }
    }
    m_rootLayerSet->SetChild(path, nullptr);
    // A deleted movie layer lets go of its movie at once: the shown page keeps its last picture until the next
    // flip, and the bound on open movies counts only the layers still there.
    for (const auto &layer : removed)
    {
        if (layer.second && layer.second->GetMovie())
        {
            layer.second->GetMovie()->Release();
        }
    }
}

} // namespace tavmere
