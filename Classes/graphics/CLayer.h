// The software image layer: shows one surface, reacts to the mouse, and composes its image onto the
// renderer's render target with the blend kernels, resampled in render-target pixels when transformed.
#pragma once

#include "foundation/CPoint.h"
#include "graphics/CDisplayObject.h"
#include "graphics/ILayer.h"
#include "graphics/ISceneInput.h"

#include <memory>

namespace tavmere
{

class IGraphicsRenderer;

class CLayer : public ILayer, public CDisplayObject
{
public:
    explicit CLayer(const std::shared_ptr<IGraphicsRenderer> &renderer);
    ~CLayer() override = default;

    // Extent: the clip's size where it is set (each axis on its own), else the surface's; 0 without a
    // surface.
    int GetRight() const override;
    int GetBottom() const override;
    int GetWidth() const override;
    int GetHeight() const override;

    IDisplayObject *Clone(bool copyProperties) const override;
    void SetVisible(bool visible) override;
    // Where the layer reads the keyboard and mouse (its factory's, ILayerFactory::SetSceneInput); clones keep it.
    void SetSceneInput(SceneInputSource input) { m_sceneInput = std::move(input); }

    std::shared_ptr<ISurface> GetSurface() const override { return m_surface; }
    std::shared_ptr<ISurface> GetMask() const override { return m_mask; }
    int GetColorKey() const override { return m_colorKey; }
    int GetClickableThreshold() const override { return m_clickableThreshold; }
    bool IsDraggable() const override { return m_draggable; }
    EventHandler GetEventHandler(EVENT_TYPE type) const override;
    bool IsEventEnabled(EVENT_TYPE type) const override;
    // Drops the mask and the prepared image.
    void SetSurface(const std::shared_ptr<ISurface> &surface) override;
    // Taken only as an 8-bit mask of the surface's size on a 24- or 32-bit surface; empty removes it.
    void SetMask(const std::shared_ptr<ISurface> &mask) override;
    void SetColorKey(int key) override;
    void SetClickableThreshold(int threshold) override { m_clickableThreshold = threshold; }
    void SetDraggable(bool draggable) override { m_draggable = draggable; }
    void SetEventHandler(EVENT_TYPE type, const EventHandler &handler) override;
    void SetEventEnabled(EVENT_TYPE type, bool enabled) override;
    void StartDrag() override;

    virtual std::shared_ptr<ISurface> GetDrawSurface() const { return m_drawSurface; }
    virtual void SetRolloutHandler(const EventHandler &handler) { SetEventHandler(ROLLOUT, handler); }
    // Brings the destination rectangle and the prepared image up to date with the world matrix.
    virtual void PrepareDrawSurface(const CMatrix2D &world, int dirtyFlags, bool smooth);
    // The pointer is over a pixel whose alpha reaches the clickable threshold.
    virtual bool HitTest();

    void CopyFrom(const CLayer &other);

    // Where the prepared image lies on the render target, in target pixels.
    const CRect &GetDestinationRect() const { return m_destination; }
    const CMatrix2D &GetInverseWorldMatrix() const { return m_inverseWorld; }
    bool IsHover() const { return m_hover; }

    void UpdateMatrix() override;
    void OnUpdate(const CMatrix2D &world, float alpha, int dirtyFlags) override;
    void AddToFrameSignature(float alpha) const override;
    void OnDraw(const CMatrix2D &world, float alpha, int dirtyFlags) override;

protected:
    // The mask depths (ISurface pixel bits) SetMask takes: 8-bit masks here; renderers that can use more widen it.
    virtual bool AcceptsMaskBits(int bits) const;
    bool HasAnyHandler() const;
    // Draws an untransformed clipped cell straight from the surface; false when the layer needs its prepared image.
    bool DrawCellDirect(const CMatrix2D &world, float alpha);
    ISceneInput *Input();
    void Fire(EVENT_TYPE type);
    // Builds the resampled image over the (already clamped) destination rectangle.
    void Resample(bool smooth);

    std::shared_ptr<IGraphicsRenderer> m_renderer;
    SceneInputSource m_sceneInput;
    std::shared_ptr<ISurface> m_surface;
    std::shared_ptr<ISurface> m_mask;
    int m_colorKey = 0;
    int m_clickableThreshold = 0;
    bool m_draggable = false;
    EventHandler m_handlers[EVENT_COUNT];
    bool m_enabled[EVENT_COUNT] = {true, true, true, true, true, true};
    bool m_hover = false;
    CPoint m_dragStart{-1, -1};
    CPoint m_dragOrigin{0, 0};
    CMatrix2D m_inverseWorld;
    CRect m_destination;
    std::shared_ptr<ISurface> m_drawSurface;
    bool m_matrixChanged = false;
    bool m_rebuildPending = false;
};

} // namespace tavmere
