// A slider control: a track image with a knob image that the player drags with the left button, horizontally or
// vertically, to choose an integer between a minimum and a maximum. It draws its two layers itself and reads
// the mouse in its own update pass; a press on either picture is the slider's alone (ISceneInput::TakePress).
#pragma once

#include "foundation/CPoint.h"
#include "graphics/CDisplayObject.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tavmere
{

class CImageLoaders;
class ILayer;
class ILayerFactory;
class ISurfaceFactory;

class CUISlider : public CDisplayObject
{
public:
    using SlideHandler = std::function<void(int)>;
    // Parameter name to value: int, std::string or SlideHandler, as each parameter needs.
    using Parameters = std::map<std::string, std::any>;

    CUISlider(const std::shared_ptr<ILayerFactory> &layerFactory,
              const std::shared_ptr<ISurfaceFactory> &surfaceFactory,
              const std::shared_ptr<CImageLoaders> &imageLoaders);
    ~CUISlider() override;

    // A new slider on the same factories (with layers of its own); with copyProperties it shares this one's
    // layers and handler.
    IDisplayObject *Clone(bool copyProperties) const override;

    // "width" present: horizontal, else "height" present: vertical. Needs "x", "y", "var_min", "var_max",
    // "var_now" (int), "background_path", "controller_path" (std::string) and "onslide" (SlideHandler); a value
    // of another type counts as missing. Loads both images and puts the knob at the offset of "var_now". True on
    // failure (a missing parameter or an image that does not load); the slider is then to be discarded.
    virtual bool Setup(const Parameters &parameters);

    void OnUpdate(const CMatrix2D &world, float alpha, int dirtyFlags) override;
    void OnDraw(const CMatrix2D &world, float alpha, int dirtyFlags) override;
    // The knob is drawn where the last drag left it.
    void AddToFrameSignature(float alpha) const override;

    const std::shared_ptr<ILayer> &GetTrack() const { return m_track; }
    const std::shared_ptr<ILayer> &GetKnob() const { return m_knob; }
    bool IsVertical() const { return m_vertical; }
    bool IsDragging() const { return m_dragging; }
    // After a failed Setup over a picture that was read but cannot be shown: the parameter that named it and why
    // (empty otherwise).
    const std::string &GetRefusedKey() const { return m_refusedKey; }
    const std::string &GetRefusal() const { return m_refusal; }

private:
    // Centres the knob on a point of the window's client area along the track and reports its value when the
    // pointer moved along the axis since the last report.
    void Follow(const CMatrix2D &world, const CPoint &client);
    // The value of a knob placed offset pixels from the track's start.
    int ValueAt(int64_t offset) const;

    std::shared_ptr<ILayerFactory> m_layerFactory;
    std::shared_ptr<ISurfaceFactory> m_surfaceFactory;
    std::shared_ptr<CImageLoaders> m_imageLoaders;
    std::string m_refusedKey;
    std::string m_refusal;
    bool m_vertical = false;
    std::shared_ptr<ILayer> m_track;
    std::shared_ptr<ILayer> m_knob;
    int m_pixelRange = 0; // track length - knob length along the axis
    int m_minimum = 0;
    int64_t m_valueRange = 0; // maximum - minimum, which need not fit an int
    SlideHandler m_handler;
    bool m_dragging = false;
    float m_lastPosition = 0.0f; // pointer along the axis at the last report
};

} // namespace tavmere
