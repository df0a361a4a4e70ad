// The engine's layer-tree node: a layer set that also remembers the surface cache its images came from (and
// hands them back when it dies), an optional ".mja" movie playing into its image, the tweens started on it,
// a fixed mode for layers whose changes show at once, and which layers were draggable while dragging is
// suspended.
#pragma once

#include "graphics/CLayerSet.h"

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>

namespace tavmere
{

class CMja;
class CSurfaceManager;
class ILayer;
class ILayerFactory;

// An animation frame: the layer, handing its picture and mask back to the cache when the last owner lets it go.
// An animation's frames are shared between its fore and back pages and can be replaced or dropped with either, so
// each frame accounts for its own images instead of the node that shows it.
std::shared_ptr<ILayer> MakeAnimationFrame(std::shared_ptr<ILayer> layer,
                                           const std::weak_ptr<CSurfaceManager> &surfaces);

class CTavmereLayer : public CLayerSet
{
public:
    using LayerMap = std::map<std::string, std::shared_ptr<CTavmereLayer>>;
    using AttributeMap = std::map<std::string, std::string>;

    // A group: the stage's root, and the intermediate groups that SetChild makes.
    explicit CTavmereLayer(const std::shared_ptr<CSurfaceManager> &surfaces);
    // A group made over a renderer's layer factory (the engine's root and its click-glyph holder): a group
    // hands no images back, so it needs no surface cache, and nor do the groups made below it.
    explicit CTavmereLayer(const std::shared_ptr<ILayerFactory> &layers);
    // A group without a surface cache.
    explicit CTavmereLayer(std::nullptr_t) : CTavmereLayer(std::shared_ptr<CSurfaceManager>()) {}
    // A display node (animations); fixed for message layers and the backlog.
    CTavmereLayer(const std::shared_ptr<CSurfaceManager> &surfaces, const std::shared_ptr<IDisplayObject> &object,
                  bool fixed = false);
    // An image layer, optionally with a movie that draws into the layer's surface.
    CTavmereLayer(const std::shared_ptr<CSurfaceManager> &surfaces, const std::shared_ptr<ILayer> &layer,
                  const std::shared_ptr<CMja> &movie = nullptr);
    template <typename T, std::enable_if_t<std::is_base_of_v<ILayer, T> && !std::is_same_v<ILayer, T>, int> = 0>
    CTavmereLayer(const std::shared_ptr<CSurfaceManager> &surfaces, const std::shared_ptr<T> &layer,
                  const std::shared_ptr<CMja> &movie = nullptr)
        : CTavmereLayer(surfaces, std::shared_ptr<ILayer>(layer), movie)
    {}
    // Cancels the node's tweens and hands the images (and masks) of its pages back to the surface cache.
    ~CTavmereLayer() override;

    // Kind LAYER: both page layers. Kind GROUP: every engine-layer child of the fore map, then of the back map
    // when there is one, at any depth. Kind DISPLAY: nothing.
    void SetEventEnabled(EVENT_TYPE type, bool enabled) override;
    // A fixed node has no back page: its fore page is returned.
    std::shared_ptr<IDisplayObject> GetBackProperties() override;
    // A new group on the same surface cache; with copyProperties it shares this node's pages, children and
    // movie and copies its tween handles.
    IDisplayObject *Clone(bool copyProperties) const override;
    // Advances the movie first (not in the back pass), then draws the fore page.
    void Draw(const CMatrix2D &parent, float parentAlpha) override;
    // A playing movie shows a new picture as its clock moves: such a node is drawn every frame.
    void Update(const CMatrix2D &parent, float parentAlpha) override;

    // With an empty path every node of the prepared tree below this one, under prefix + its dotted name; with a
    // path, that node (under the path itself) and everything below it.
    virtual void CollectLayersWithPrefix(const std::string &path, LayerMap &out, const std::string &prefix);
    virtual void CollectLayers(const std::string &path, LayerMap &out);
    // The layer attributes of a tag, applied to the back page (at once on a fixed node).
    virtual void SetProperties(const AttributeMap &attributes);
    virtual void AddTween(int handle);
    virtual void CancelTweens();
    virtual void FinishTweens();
    // A tween of this node or of a node below is still registered, and the prepared state is visible.
    virtual bool HasActiveTweens();
    virtual bool IsMoviePlaying();
    // true: every draggable image layer below stops being draggable and is remembered; false: the remembered
    // ones become draggable again.
    virtual void SuspendDrag(bool suspend);

    int GetRestoreAlpha() const { return m_restoreAlpha; }
    void SetRestoreAlpha(int alpha) { m_restoreAlpha = alpha; }
    const std::shared_ptr<CSurfaceManager> &GetSurfaceManager() const { return m_surfaceManager; }
    const std::shared_ptr<CMja> &GetMovie() const { return m_movie; }
    bool IsFixed() const { return m_fixed; }
    const std::set<int> &GetTweens() const { return m_tweens; }

private:
    void ReleaseSurfaces();

    // The alpha the engine fades the layer back in to when it shows it again.
    int m_restoreAlpha = 255;
    std::shared_ptr<CSurfaceManager> m_surfaceManager;
    std::shared_ptr<CMja> m_movie;
    bool m_fixed = false;
    std::set<int> m_tweens;
    // Indexed by page index: that page's layer was draggable when dragging was suspended.
    bool m_dragMemory[2] = {false, false};
};

} // namespace tavmere
