// The engine's layer-tree node.
#include "graphics/CTavmereLayer.h"

#include "foundation/TweenRegistry.h"
#include "graphics/CMja.h"
#include "graphics/CSurfaceManager.h"
#include "graphics/FrameSignature.h"
#include "graphics/ISurface.h"
#include "graphics/LayerProperties.h"
#include "platform/CTimer.h"

#include <algorithm>
#include <vector>

namespace tavmere
{

namespace
{

// The images a page shows: an image layer's picture and mask. An animation's frames hand theirs back themselves
// when the last page holding them lets them go.
void CollectPageSurfaces(const std::shared_ptr<IDisplayObject> &page, std::vector<const ISurface *> &out)
{
    // Null pictures and masks are skipped, and a surface already listed by address is not added
    // twice.
    auto add = [&out](const std::shared_ptr<ISurface> &surface) {
        if (surface && std::find(out.begin(), out.end(), surface.get()) == out.end())
            out.push_back(surface.get());
    };
    // A page that is not an ILayer adds nothing.
    if (auto *layer = dynamic_cast<ILayer *>(page.get()))
    {
        add(layer->GetSurface());
        add(layer->GetMask());
    }
}

// A layer whose picture was written in place (a movie frame) must build its prepared image again: setting the
// surface anew drops the stale one. The mask goes with it and is put back when it still fits.
void RefreshPicture(ILayer &layer)
{
    // Both are read before SetSurface. The local copies keep the mask alive so it can be set back.
    const std::shared_ptr<ISurface> surface = layer.GetSurface();
    const std::shared_ptr<ISurface> mask = layer.GetMask();
    layer.SetSurface(surface);
    if (mask)
        layer.SetMask(mask);
}

} // namespace

std::shared_ptr<ILayer> MakeAnimationFrame(std::shared_ptr<ILayer> layer,
                                           const std::weak_ptr<CSurfaceManager> &surfaces)
{
    // The returned pointer points at the same layer, but owns it only through the deleter's
    // captured copy. When the last returned owner goes, the deleter hands back the picture and
    // mask, then drops its copy.
    ILayer *raw = layer.get();
    return std::shared_ptr<ILayer>(raw, [layer = std::move(layer), surfaces](ILayer *) mutable {
        // The cache is held weakly: frames do not keep it alive, and frames that outlive it hand
        // nothing back.
        if (const std::shared_ptr<CSurfaceManager> cache = surfaces.lock())
        {
            cache->Release(layer->GetSurface());
            // Release ignores null and unknown surfaces, so a frame without a mask needs no check.
            cache->Release(layer->GetMask());
        }
        layer.reset();
    });
}

CTavmereLayer::CTavmereLayer(const std::shared_ptr<CSurfaceManager> &surfaces) : m_surfaceManager(surfaces) {}

// The factory is ignored and the node has no surface cache, so ReleaseSurfaces hands nothing back.
CTavmereLayer::CTavmereLayer(const std::shared_ptr<ILayerFactory> & /*layers*/) {}

CTavmereLayer::CTavmereLayer(const std::shared_ptr<CSurfaceManager> &surfaces,
                             const std::shared_ptr<IDisplayObject> &object, bool fixed)
    : CLayerSet(object), m_surfaceManager(surfaces), m_fixed(fixed)
{}

CTavmereLayer::CTavmereLayer(const std::shared_ptr<CSurfaceManager> &surfaces, const std::shared_ptr<ILayer> &layer,
                             const std::shared_ptr<CMja> &movie)
    : CLayerSet(layer), m_surfaceManager(surfaces), m_movie(movie)
{}

CTavmereLayer::~CTavmereLayer()
{
    CancelTweens();
    ReleaseSurfaces();
}

void CTavmereLayer::ReleaseSurfaces()
{
    // A group's pages are not collected; the images belong to the nodes below it.
    if (!m_surfaceManager || GetKind() == GROUP)
        return;
    // A back page cloned from the fore page shares its images: each is handed back once.
    std::vector<const ISurface *> surfaces;
    CollectPageSurfaces(GetPage(GetForePageIndex()), surfaces);
    if (HasBackPage())
        CollectPageSurfaces(GetPage(GetBackPageIndex()), surfaces);
    for (const ISurface *surface : surfaces)
        m_surfaceManager->Release(surface);
}

void CTavmereLayer::SetEventEnabled(EVENT_TYPE type, bool enabled)
{
    if (GetKind() == LAYER)
    {
        CLayerSet::SetEventEnabled(type, enabled);
        return;
    }
    if (GetKind() != GROUP)
        return;
    auto pass = [&](const ChildMap &children) {
        for (const auto &entry : children)
            if (auto *child = dynamic_cast<CTavmereLayer *>(entry.second.get()))
                child->SetEventEnabled(type, enabled);
    };
    pass(GetChildren());
    if (HasBackChildren())
        pass(GetBackChildren());
}

std::shared_ptr<IDisplayObject> CTavmereLayer::GetBackProperties()
{
    if (m_fixed)
        return GetPage(GetForePageIndex());
    return CLayerSet::GetBackProperties();
}

IDisplayObject *CTavmereLayer::Clone(bool copyProperties) const
{
    // Made with the group constructor. CopyFrom brings the base's state; the fields of this class
    // are copied one by one after it.
    CTavmereLayer *clone = new CTavmereLayer(m_surfaceManager);
    if (copyProperties)
    {
        clone->CopyFrom(*this);
        clone->m_restoreAlpha = m_restoreAlpha;
        clone->m_movie = m_movie;
        clone->m_fixed = m_fixed;
        // Both nodes now hold the same handles, so whichever dies first cancels those tweens for
        // both.
        clone->m_tweens = m_tweens;
        clone->m_dragMemory[0] = m_dragMemory[0];
        clone->m_dragMemory[1] = m_dragMemory[1];
    }
    return clone;
}

void CTavmereLayer::Update(const CMatrix2D &parent, float parentAlpha)
{
    if (m_movie && m_movie->IsPlaying())
    {
        CFrameSignature::AddClock(CTimer::GetInstance()->GetTime());
    }
    CLayerSet::Update(parent, parentAlpha);
}

void CTavmereLayer::Draw(const CMatrix2D &parent, float parentAlpha)
{
    if (m_movie && m_movie->IsPlaying())
    {
        // The movie writes its new frame into the layer's surface. Each page then rebuilds its
        // prepared image from it before the base draws.
        m_movie->Update();
        if (GetKind() == LAYER)
        {
            if (const auto &layer = GetPageLayer(GetForePageIndex()))
                RefreshPicture(*layer);
            if (HasBackPage())
                if (const auto &layer = GetPageLayer(GetBackPageIndex()))
                    RefreshPicture(*layer);
        }
    }
    CLayerSet::Draw(parent, parentAlpha);
}

void CTavmereLayer::CollectLayersWithPrefix(const std::string &path, LayerMap &out, const std::string &prefix)
{
    if (path.empty())
    {
        // Example: with prefix "" and a group "ui" holding "btn", the entries are "ui" and
        // "ui.btn".
        for (const auto &entry : GetBackChildren())
        {
            auto child = std::dynamic_pointer_cast<CTavmereLayer>(entry.second);
            if (!child)
                continue;
            const std::string name = prefix + entry.first;
            out[name] = child;
            if (child->GetKind() == GROUP)
                child->CollectLayersWithPrefix(std::string(), out, name + ".");
        }
        return;
    }
    // A path that finds no node, or a node that is not an engine layer, adds nothing.
    auto node = std::dynamic_pointer_cast<CTavmereLayer>(GetChild(path));
    if (!node)
        return;
    // The node goes under the path as given; its descendants go under path + ".".
    out[path] = node;
    if (node->GetKind() == GROUP)
        node->CollectLayersWithPrefix(std::string(), out, path + ".");
}

void CTavmereLayer::CollectLayers(const std::string &path, LayerMap &out)
{
    CollectLayersWithPrefix(path, out, std::string());
}

void CTavmereLayer::SetProperties(const AttributeMap &attributes)
{
    ApplyLayerProperties(GetBackProperties(), attributes);
}

void CTavmereLayer::AddTween(int handle)
{
    m_tweens.insert(handle);
}

// The set is taken out first: a completion callback may start a new tween on this node, which must stay
// remembered (and be cancelled when the node dies).
void CTavmereLayer::CancelTweens()
{
    std::set<int> tweens;
    tweens.swap(m_tweens);
    for (int handle : tweens)
        TweenRegistryCancel(handle);
}

void CTavmereLayer::FinishTweens()
{
    std::set<int> tweens;
    // Swapped out as in CancelTweens, so a tween started by a finishing callback stays in
    // m_tweens.
    tweens.swap(m_tweens);
    for (int handle : tweens)
        TweenRegistryFinish(handle);
}

bool CTavmereLayer::HasActiveTweens()
{
    // An invisible prepared state counts as idle even with tweens registered, and its children are
    // not asked.
    if (!PeekBackProperties()->GetVisible())
        return false;
    // Handles of tweens that have ended stay in the set; TweenRegistryExists filters them out.
    for (int handle : m_tweens)
        if (TweenRegistryExists(handle))
            return true;
    if (GetKind() != GROUP)
        return false;
    // Only the back (prepared) children are searched, to any depth.
    for (const auto &entry : GetBackChildren())
    {
        auto *child = dynamic_cast<CTavmereLayer *>(entry.second.get());
        if (child && child->HasActiveTweens())
            return true;
    }
    return false;
}

bool CTavmereLayer::IsMoviePlaying()
{
    return m_movie && m_movie->IsPlaying();
}

void CTavmereLayer::SuspendDrag(bool suspend)
{
    if (GetKind() == GROUP)
    {
        for (const auto &entry : GetBackChildren())
            if (auto *child = dynamic_cast<CTavmereLayer *>(entry.second.get()))
                child->SuspendDrag(suspend);
        return;
    }
    if (GetKind() != LAYER)
        return;
    // Each page has its own slot, so resuming restores only the pages that were draggable when
    // dragging was suspended.
    for (int index : {GetForePageIndex(), GetBackPageIndex()})
    {
        const auto &layer = GetPageLayer(index);
        if (!layer)
            continue;
        if (suspend)
        {
            // A second suspend finds the layer no longer draggable and leaves the memory set. A
            // single resume then still restores it.
            if (layer->IsDraggable())
            {
                m_dragMemory[index] = true;
                layer->SetDraggable(false);
            }
        }
        else if (m_dragMemory[index])
        {
            m_dragMemory[index] = false;
            layer->SetDraggable(true);
        }
    }
}

} // namespace tavmere
