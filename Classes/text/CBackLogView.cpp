// Showing the backlog: page by page in a bound message layer, and as one scrolling column of pages in which only
// the pages that meet the screen have a rendered layer.
#include "text/CBackLog.h"

#include "foundation/WrappingInt.h"
#include "graphics/BoundsPolygon.h"
#include "graphics/DisplayObjectClone.h"
#include "graphics/FrameSignature.h"
#include "text/CLinkableTextLayer.h"
#include "text/IBackLogHost.h"

#include <boost/geometry/algorithms/correct.hpp>
#include <boost/geometry/algorithms/intersects.hpp>
#include <boost/geometry/geometries/box.hpp>

#include <algorithm>
#include <cstdint>

namespace tavmere
{

namespace
{

using BoundsBox = boost::geometry::model::box<BoundsPoint>;

// The visible picture in back-buffer pixels, mapped into the column's own coordinates.
BoundsShape ViewInColumn(const CRect &view, const CMatrix2D &world)
{
    CBoundsPolygon polygon = TransformRectToPolygon(view, CMatrix2D(world, true));
    // A flipping matrix turns the ring the other way round; the intersection tests want one orientation.
    boost::geometry::correct(polygon.shape);
    return polygon.shape;
}

// Touching counts as meeting; an empty box meets nothing.
bool Meets(const CBackLog::CBox &box, const BoundsShape &view)
{
    if (box.IsEmpty())
        return false;
    const BoundsBox b(BoundsPoint(box.minX, box.minY), BoundsPoint(box.maxX, box.maxY));
    return boost::geometry::intersects(b, view);
}

} // namespace

// ---- page by page ----

bool CBackLog::ShowLastPage(const std::shared_ptr<CLinkableTextLayer> &layer)
{
    // Which pages the column walks and draws is part of its frames.
    CFrameSignature::NoteChange();
    if (!layer || m_pages.empty())
        return true;
    m_boundLayer = layer;
    m_displayedMin = static_cast<int>(m_pages.size()) - 1;
    RenderPage(layer.get(), m_fontStacks[m_displayedMin], m_tagLists[m_displayedMin], false);
    layer->PlayTweens(m_downIn, true);
    return false;
}

bool CBackLog::Step(bool back, bool forward)
{
    CFrameSignature::NoteChange();
    if (!m_boundLayer || !IsPage(m_displayedMin))
        return true;
    if (back)
    {
        if (m_displayedMin == 0)
            return false;
        m_boundLayer->ClearWithTweens(m_downOut);
        --m_displayedMin;
        RenderPage(m_boundLayer.get(), m_fontStacks[m_displayedMin], m_tagLists[m_displayedMin], false);
        m_boundLayer->PlayTweens(m_downIn, true);
        return false;
    }
    if (forward)
    {
        if (static_cast<size_t>(m_displayedMin) + 1 == m_pages.size())
            return true;
        m_boundLayer->ClearWithTweens(m_upOut);
        ++m_displayedMin;
        RenderPage(m_boundLayer.get(), m_fontStacks[m_displayedMin], m_tagLists[m_displayedMin], false);
        m_boundLayer->PlayTweens(m_upIn, true);
    }
    return false;
}

void CBackLog::Close()
{
    CFrameSignature::NoteChange();
    if (m_boundLayer)
    {
        m_boundLayer->ClearWithTweens(m_upOut);
        m_boundLayer.reset();
        m_displayedMin = -1;
        return;
    }
    for (int t = std::max(m_displayedMin, 0); t <= m_displayedMax; ++t)
        ReleaseColumnPage(t);
    m_displayedMin = -1;
    m_displayedMax = -1;
    m_scrollMax = 0;
}

// ---- the column ----

bool CBackLog::ResetView()
{
    CFrameSignature::NoteChange();
    if (m_pages.empty())
        return true;
    m_displayedMin = -1;
    m_displayedMax = -1;
    m_scrollMax = 0;
    CDisplayObject::SetTop(0);
    m_boundLayer.reset();
    return false;
}

void CBackLog::ForgetView()
{
    CFrameSignature::NoteChange();
    for (auto &page : m_pages)
    {
        page.m_object.reset();
        page.m_viewBox = CBox();
    }
    m_displayedMin = -1;
    m_displayedMax = -1;
    m_scrollMax = 0;
    CDisplayObject::SetTop(0);
}

void CBackLog::SetTop(int top)
{
    if (m_scrollMax >= 0)
        return;
    const int current = GetY();
    CDisplayObject::SetTop(top >= current ? std::min(top, 0) : std::max(top, m_scrollMax));
}

void CBackLog::RenderColumnPage(int index)
{
    CPage &page = m_pages[index];
    page.m_object.reset();
    std::shared_ptr<CLinkableTextLayer> object = CloneShared(m_pageTemplate);
    if (!object)
        return;
    RenderPage(object.get(), m_fontStacks[index], m_tagLists[index], true);
    object->SetTop(page.m_y);
    page.m_object = std::move(object);
}

void CBackLog::ReleaseColumnPage(int index)
{
    if (IsPage(index))
        m_pages[index].m_object.reset();
}

void CBackLog::OnUpdate(const CMatrix2D &world, float alpha, int)
{
    // Browsing page by page uses the same range; the column shows nothing meanwhile.
    if (!m_engine || m_boundLayer)
        return;
    // A range that no longer fits the store (nothing should leave it so) is laid out anew.
    if (m_displayedMax >= 0 && (!IsPage(m_displayedMin) || !IsPage(m_displayedMax)))
        ForgetView();

    const IBackLogHost::CScreenArea area = m_engine->GetScreenArea();
    const CRect viewRect(static_cast<int>(area.offsetX), static_cast<int>(area.offsetY),
                         static_cast<int>(static_cast<float>(area.width) - 2.0f * area.offsetX),
                         static_cast<int>(static_cast<float>(area.height) - 2.0f * area.offsetY), true);
    BoundsShape view = ViewInColumn(viewRect, world);
    const CMatrix2D *pageWorld = &world;

    if (m_displayedMin == -1 && m_displayedMax == -1)
    {
        if (m_pages.empty())
            return;
        const int newest = static_cast<int>(m_pages.size()) - 1;
        m_displayedMin = newest;
        m_displayedMax = newest;
        int64_t y = m_marginTop;
        for (auto &page : m_pages)
        {
            page.m_y = ClampToInt(y);
            page.m_viewBox = page.m_box;
            if (!page.m_box.IsEmpty())
            {
                page.m_viewBox.minY += static_cast<float>(page.m_y);
                page.m_viewBox.maxY += static_cast<float>(page.m_y);
            }
            y += int64_t(page.GetHeight()) + m_marginMiddle;
        }
        y += m_marginBottom;
        RenderColumnPage(newest);

        const CBox envelope = EnvelopeOf({CBoundsPolygon{view}});
        const double viewHeight = static_cast<double>(envelope.maxY) - static_cast<double>(envelope.minY) + 1.0;
        m_scrollMax = ClampToInt(static_cast<int64_t>(viewHeight) - y);
        SetTop(m_scrollMax);
        // The newest page now ends at the bottom of the screen: the rest of this update sees the column where the
        // draw pass will put it, whatever the backlog's own rotation and scale.
        UpdateMatrix();
        view = ViewInColumn(viewRect, GetWorldMatrix());
        pageWorld = &GetWorldMatrix();
    }

    // Pages that left the screen at either end are released, keeping at least one.
    int t = m_displayedMin;
    for (; t < m_displayedMax; ++t)
    {
        if (Meets(m_pages[t].m_viewBox, view))
            break;
        ReleaseColumnPage(t);
    }
    m_displayedMin = t;
    for (t = m_displayedMax; t > m_displayedMin; --t)
    {
        if (Meets(m_pages[t].m_viewBox, view))
            break;
        ReleaseColumnPage(t);
    }
    m_displayedMax = t;

    // The column moved by more than a screen: start again from the first page that meets it.
    if (m_displayedMin == m_displayedMax && !Meets(m_pages[m_displayedMin].m_viewBox, view))
    {
        for (int i = 0; i < static_cast<int>(m_pages.size()); ++i)
        {
            if (!Meets(m_pages[i].m_viewBox, view))
                continue;
            ReleaseColumnPage(m_displayedMin);
            m_displayedMin = i;
            m_displayedMax = i;
            RenderColumnPage(i);
            break;
        }
    }

    for (t = m_displayedMin - 1; t >= 0 && Meets(m_pages[t].m_viewBox, view); --t)
    {
        m_displayedMin = t;
        RenderColumnPage(t);
    }
    const int newest = static_cast<int>(m_pages.size()) - 1;
    for (t = m_displayedMax + 1; t <= newest && Meets(m_pages[t].m_viewBox, view); ++t)
    {
        m_displayedMax = t;
        RenderColumnPage(t);
    }

    // The rendered pages are not children in the display tree: the column drives them with its own matrix.
    // A voice link clicked in this pass may reach the store through the engine, hence the check of each index.
    for (t = m_displayedMin; t <= m_displayedMax && IsPage(t); ++t)
        if (const auto object = m_pages[t].m_object)
            object->Update(*pageWorld, alpha);
}

void CBackLog::OnDraw(const CMatrix2D &world, float alpha, int)
{
    if (m_displayedMin < 0 || m_displayedMax < 0)
        return;
    for (int t = m_displayedMin; t <= m_displayedMax && IsPage(t); ++t)
        if (m_pages[t].m_object)
            m_pages[t].m_object->Draw(world, alpha);
}

} // namespace tavmere
