// The base of every display class: stores the display properties, turns them into a world matrix and
// runs the update and draw passes; derived classes supply their extent and what each pass does.
#pragma once

#include "graphics/FrameSignature.h"
#include "graphics/IDisplayObject.h"

namespace tavmere
{

class CDisplayObject : public virtual IDisplayObject
{
public:
    CDisplayObject() = default;
    ~CDisplayObject() override = default;

    // Extent of a plain display object: left/top, and 0 for everything else.
    int GetX() const override { return m_left; }
    int GetY() const override { return m_top; }
    int GetRight() const override { return 0; }
    int GetBottom() const override { return 0; }
    int GetWidth() const override { return 0; }
    int GetHeight() const override { return 0; }

    IDisplayObject *Clone(bool copyProperties) const override;
    void Update(const CMatrix2D &parent, float parentAlpha) override { Render(parent, parentAlpha, false); }
    void Draw(const CMatrix2D &parent, float parentAlpha) override { Render(parent, parentAlpha, true); }

    int GetAlpha() const override { return m_alpha; }
    int GetAnchorX() const override { return m_anchorX; }
    int GetAnchorY() const override { return m_anchorY; }
    int GetXScale() const override { return m_xscale; }
    int GetYScale() const override { return m_yscale; }
    int GetRotate() const override { return m_rotate; }
    bool GetReverseX() const override { return m_reverseX; }
    bool GetReverseY() const override { return m_reverseY; }
    const CRect &GetClip() const override { return m_clip; }
    LAYER_MODE GetLayerMode() const override { return m_layerMode; }
    bool GetVisible() const override { return m_visible; }
    // 0 while the object cannot show (zero or negative scale, alpha 0 or below, invisible).
    int GetDirtyFlags() const override;

    void SetLeft(int left) override;
    void SetTop(int top) override;
    void SetAlpha(int alpha) override;
    void SetAnchorX(int anchorX) override;
    void SetAnchorY(int anchorY) override;
    void SetXScale(int xscale) override;
    void SetYScale(int yscale) override;
    void SetRotate(int degrees) override;
    void SetReverseX(bool reverse) override;
    void SetReverseY(bool reverse) override;
    void SetClip(const IRect &clip) override;
    void SetLayerMode(LAYER_MODE mode) override;
    void SetVisible(bool visible) override;

    void WalkBounds(CBoundsSink &out, const CMatrix2D &parent, bool matrixIsFinal) override;

    // Copies every display field, the dirty flags and both matrices included.
    void CopyProperties(const CDisplayObject &other);

    const CMatrix2D &GetWorldMatrix() const { return m_world; }

    // Multiplies the own transform onto m: translate (left, top), translate (anchor), rotate, scale,
    // flips, translate (-anchor).
    virtual void ApplyTransform(CMatrix2D &m) const;
    // The common pass: drawPass false is the update pass, true the draw pass.
    virtual void Render(const CMatrix2D &parent, float parentAlpha, bool drawPass);
    virtual void UpdateMatrix();
    virtual void OnUpdate(const CMatrix2D &world, float alpha, int dirtyFlags);
    // Adds what the object will draw this frame to the frame digest (the update pass, before OnUpdate); objects
    // that draw pixels or follow a clock add those too.
    virtual void AddToFrameSignature(float alpha) const;
    virtual void OnDraw(const CMatrix2D &world, float alpha, int dirtyFlags);

protected:
    int m_left = 0;
    int m_top = 0;
    int m_alpha = 255;
    int m_anchorX = 0;
    int m_anchorY = 0;
    int m_xscale = 65536;
    int m_yscale = 65536;
    int m_rotate = 0;
    bool m_reverseX = false;
    bool m_reverseY = false;
    CRect m_clip;
    LAYER_MODE m_layerMode = NORMAL;
    bool m_visible = true;
    int m_dirtyFlags = DIRTY_MATRIX | DIRTY_SHAPE;
    CMatrix2D m_world;
    CMatrix2D m_parent;
    // Every setter above counts a change of value (FrameSignature.h); this counts the object coming and going.
    CChangeNote m_changeNote;
};

} // namespace tavmere
