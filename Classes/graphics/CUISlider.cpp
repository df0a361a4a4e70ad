// The slider control.
#include "graphics/CUISlider.h"

#include "foundation/WrappingInt.h"
#include "graphics/CImageLoaders.h"
#include "graphics/FrameSignature.h"
#include "graphics/GreyPicture.h"
#include "graphics/ILayer.h"
#include "graphics/ILayerFactory.h"
#include "graphics/ISurface.h"

#include <algorithm>
#include <cmath>

namespace tavmere
{

namespace
{

constexpr int kLeftButton = 1;

// The point (in the slider's coordinates) lies on a pixel of the layer's picture.
bool Covers(const ILayer &layer, float x, float y)
{
    const double left = layer.GetX(), top = layer.GetY();
    return left <= x && x < left + layer.GetWidth() && top <= y && y < top + layer.GetHeight();
}

template <typename T> bool TryGet(const CUISlider::Parameters &parameters, const char *key, T &out)
{
    auto it = parameters.find(key);
    if (it == parameters.end())
        return false;
    const T *value = std::any_cast<T>(&it->second);
    if (!value)
        return false;
    out = *value;
    return true;
}

} // namespace

CUISlider::CUISlider(const std::shared_ptr<ILayerFactory> &layerFactory,
                     const std::shared_ptr<ISurfaceFactory> &surfaceFactory,
                     const std::shared_ptr<CImageLoaders> &imageLoaders)
    : m_layerFactory(layerFactory), m_surfaceFactory(surfaceFactory), m_imageLoaders(imageLoaders)
{
    if (m_layerFactory)
    {
        m_track = m_layerFactory->Create();
        m_knob = m_layerFactory->Create();
    }
}

CUISlider::~CUISlider() = default;

IDisplayObject *CUISlider::Clone(bool copyProperties) const
{
    CUISlider *clone = new CUISlider(m_layerFactory, m_surfaceFactory, m_imageLoaders);
    if (copyProperties)
    {
        clone->CopyProperties(*this);
        clone->m_vertical = m_vertical;
        clone->m_track = m_track;
        clone->m_knob = m_knob;
        clone->m_pixelRange = m_pixelRange;
        clone->m_minimum = m_minimum;
        clone->m_valueRange = m_valueRange;
        clone->m_handler = m_handler;
        clone->m_dragging = m_dragging;
        clone->m_lastPosition = m_lastPosition;
    }
    return clone;
}

bool CUISlider::Setup(const Parameters &parameters)
{
    if (parameters.count("width"))
        m_vertical = false;
    else if (parameters.count("height"))
        m_vertical = true;
    else
        return true;
    int x = 0, y = 0, minimum = 0, maximum = 0, now = 0;
    std::string backgroundPath, controllerPath;
    SlideHandler handler;
    if (!TryGet(parameters, "x", x) || !TryGet(parameters, "y", y) ||
        !TryGet(parameters, "background_path", backgroundPath) ||
        !TryGet(parameters, "controller_path", controllerPath) || !TryGet(parameters, "var_min", minimum) ||
        !TryGet(parameters, "var_max", maximum) || !TryGet(parameters, "var_now", now) ||
        !TryGet(parameters, "onslide", handler))
        return true;
    m_minimum = minimum;
    m_valueRange = int64_t(maximum) - minimum;
    m_handler = handler;
    if (!m_track || !m_knob || !m_surfaceFactory || !m_imageLoaders)
        return true;

    // Grey pictures are shown through colour copies, as every layer shows them.
    std::shared_ptr<ISurface> background = m_surfaceFactory->Create();
    if (!background || m_imageLoaders->LoadFile(background, backgroundPath))
        return true;
    background = ShownPicture(*m_surfaceFactory, background, &m_refusal);
    if (!background)
    {
        m_refusedKey = "background_path";
        return true;
    }
    m_track->SetLeft(x);
    m_track->SetTop(y);
    m_track->SetSurface(background);
    std::shared_ptr<ISurface> controller = m_surfaceFactory->Create();
    if (!controller || m_imageLoaders->LoadFile(controller, controllerPath))
        return true;
    controller = ShownPicture(*m_surfaceFactory, controller, &m_refusal);
    if (!controller)
    {
        m_refusedKey = "controller_path";
        return true;
    }
    m_knob->SetSurface(controller);

    const int64_t trackLength = m_vertical ? m_track->GetHeight() : m_track->GetWidth();
    const int64_t knobLength = m_vertical ? m_knob->GetHeight() : m_knob->GetWidth();
    // A knob longer than the track leaves it no length to move along: it stays at the start, on the minimum.
    m_pixelRange = ClampToInt(std::max<int64_t>(0, trackLength - knobLength));
    // Not clamped: a value outside the range puts the knob off the track. Without a value range the knob
    // stays at the track's start.
    const int64_t offset = m_valueRange == 0 ? 0 : (int64_t(now) - minimum) * m_pixelRange / m_valueRange;
    if (m_vertical)
    {
        m_knob->SetLeft(x);
        m_knob->SetTop(ClampToInt(y + offset));
    }
    else
    {
        m_knob->SetLeft(ClampToInt(x + offset));
        m_knob->SetTop(y);
    }
    return false;
}

int CUISlider::ValueAt(int64_t offset) const
{
    // A knob as long as the track has nowhere to move: it stands for the minimum.
    if (m_pixelRange == 0)
        return m_minimum;
    return ClampToInt(m_minimum + offset * m_valueRange / m_pixelRange);
}

void CUISlider::AddToFrameSignature(float alpha) const
{
    CDisplayObject::AddToFrameSignature(alpha);
    if (m_knob)
    {
        const int knob[2] = {m_knob->GetX(), m_knob->GetY()};
        CFrameSignature::AddValue(knob);
    }
}

void CUISlider::OnUpdate(const CMatrix2D &world, float, int)
{
    // A scene closed to input ends a drag: the knob does not jump when it opens again with the button held.
    const SceneInputSource &source = m_layerFactory ? m_layerFactory->GetSceneInput() : SceneInputSource();
    ISceneInput *input = source ? source() : nullptr;
    if (!input)
        m_dragging = false;
    if (!input || !m_track || !m_knob)
        return;
    if (!input->IsDown(kLeftButton))
    {
        // A drag ends where the button came up, as a press is judged where it went down: a slow frame may take in
        // the last moves and the release at once (even the press as well: the drag began in the frame before).
        // A release outside the window is not seen: the knob stays where the last frame left it.
        const bool released = m_dragging && input->IsReleaseOfTakenPress(kLeftButton);
        m_dragging = false;
        if (released)
            Follow(world, input->GetClientReleasePosition(kLeftButton));
        return;
    }

    if (!m_dragging)
    {
        // Only a press on the track's or the knob's picture, in this very frame, starts a drag; the knob follows
        // from the next one. The press is the slider's alone: it reaches nothing else. It is judged where the
        // button went down: a slow frame may take in the press and the moves after it at once.
        if (!input->IsDownEdge(kLeftButton))
            return;
        const CPoint press = input->GetClientPressPosition(kLeftButton);
        float px, py;
        CMatrix2D(world, true)
            .TransformPoint(static_cast<float>(press.GetX()) + 0.5f, static_cast<float>(press.GetY()) + 0.5f, px, py);
        if (std::isfinite(px) && std::isfinite(py) && (Covers(*m_track, px, py) || Covers(*m_knob, px, py)))
        {
            m_dragging = true;
            input->TakePress(kLeftButton);
        }
        return;
    }
    Follow(world, input->GetClientMousePosition());
}

void CUISlider::Follow(const CMatrix2D &world, const CPoint &client)
{
    float x, y;
    CMatrix2D(world, true)
        .TransformPoint(static_cast<float>(client.GetX()) + 0.5f, static_cast<float>(client.GetY()) + 0.5f, x, y);
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    // The knob is centred on the pointer: its leading edge lies half its length before it.
    const float position =
        m_vertical ? y - static_cast<float>(m_knob->GetHeight() / 2) : x - static_cast<float>(m_knob->GetWidth() / 2);
    if (position == m_lastPosition)
        return;
    m_lastPosition = position;
    const int64_t start = m_vertical ? m_track->GetY() : m_track->GetX();
    const double p = position;
    int64_t knob;
    if (double(start) <= p && p < double(start + m_pixelRange))
        knob = static_cast<int64_t>(std::floor(p));
    else if (p < double(start))
        knob = start;
    else
        knob = start + m_pixelRange;
    if (m_vertical)
        m_knob->SetTop(ClampToInt(knob));
    else
        m_knob->SetLeft(ClampToInt(knob));
    const SlideHandler handler = m_handler; // the handler may replace itself
    if (handler)
        handler(ValueAt(knob - start));
}

void CUISlider::OnDraw(const CMatrix2D &world, float alpha, int)
{
    if (m_track)
        m_track->Draw(world, alpha);
    if (m_knob)
        m_knob->Draw(world, alpha);
}

} // namespace tavmere
