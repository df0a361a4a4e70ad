// The backlog's store: keeping pages, replaying a page's blocks into a text layer, voice links, and the stored
// form with its repair of damaged saves.
#include "text/CBackLog.h"

#include "foundation/CSerializer.h"
#include "graphics/BoundsPolygon.h"
#include "graphics/DisplayObjectClone.h"
#include "text/CLinkableTextLayer.h"
#include "text/IBackLogHost.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tavmere
{

namespace
{

// A page is at most one screen of text; a damaged save may claim anything, and the column adds the heights up.
constexpr double kMaxPageHeight = 1 << 24;

bool IsNamed(const CScriptBlock &block, const char *name)
{
    return block.GetTagName() == name;
}

// "exclude_backlog" and the like: set when present with a value that is neither empty nor "0".
bool IsSet(const CScriptBlock &block, const char *key)
{
    const std::string &value = block.GetAttribute(key);
    return !value.empty() && value != "0";
}

void ApplyProperty(CTextLayer &layer, const CFontProperty &property)
{
    layer.GetProperty() = static_cast<const CTextLayer::CProperty &>(property);
}

// The voice plays through the engine, which outlives every text layer; the callback holds nothing of the
// backlog, so a page left in a message layer stays safe to click after a load has replaced the backlog.
void ReplayVoiceThrough(IBackLogHost *engine, const CScriptBlock &voiceBlock, CLinkableTextLayer *linkLayer)
{
    if (engine)
        engine->ReplayVoice(voiceBlock);
    if (linkLayer)
        linkLayer->EnableLinks();
}

} // namespace

CBackLog::CBox CBackLog::EnvelopeOf(const std::vector<CBoundsPolygon> &polygons)
{
    CBoundsEnvelope envelope;
    for (const auto &polygon : polygons)
        for (const auto &point : polygon.shape.outer())
            envelope.AddPoint(point.x(), point.y());
    return BoxOf(envelope);
}

CBackLog::CBox CBackLog::BoxOf(const CBoundsEnvelope &envelope)
{
    if (!envelope.HasPoints())
        return CBox();
    return {envelope.GetMinX(), envelope.GetMinY(), envelope.GetMaxX(), envelope.GetMaxY()};
}

// ---- pages ----

int CBackLog::CPage::GetHeight() const
{
    if (m_box.IsEmpty())
        return 0;
    const double height = static_cast<double>(m_box.maxY) - static_cast<double>(m_box.minY) + 1.0;
    if (!(height > 0.0))
        return 0;
    return static_cast<int>(std::min(height, kMaxPageHeight));
}

void CBackLog::CPage::Save(CSerializer &archive) const
{
    // Id 0 is read from wherever the stream stands, so it goes first.
    archive.Write(m_box.minX, FIELD_MIN_X);
    archive.Write(m_box.minY, FIELD_MIN_Y);
    archive.Write(m_box.maxX, FIELD_MAX_X);
    archive.Write(m_box.maxY, FIELD_MAX_Y);
    archive.Write(m_annotation, FIELD_ANNOTATION);
}

void CBackLog::CPage::Load(CSerializer &archive)
{
    archive.Read(m_box.minX, FIELD_MIN_X);
    archive.Read(m_box.minY, FIELD_MIN_Y);
    archive.Read(m_box.maxX, FIELD_MAX_X);
    archive.Read(m_box.maxY, FIELD_MAX_Y);
    archive.Read(m_annotation, FIELD_ANNOTATION);
}

// ---- the store ----

CBackLog::CBackLog(IBackLogHost *engine, const std::shared_ptr<CLinkableTextLayer> &messageLayer)
    : m_engine(engine), m_pageTemplate(CloneShared(messageLayer))
{
    // The copy keeps the layer's settings; the text it showed would otherwise lie under every page.
    if (m_pageTemplate)
        m_pageTemplate->Clear();
}

CBackLog::~CBackLog() = default;

void CBackLog::AddPage(CTextLayer &layer, const FontStack &fontStack, const TagList &tags, bool includeFont,
                       const std::string &annotation)
{
    if (std::none_of(tags.begin(), tags.end(), [](const CScriptBlock &b) { return IsNamed(b, "print"); }))
        return;
    if (m_pages.size() >= MAX_PAGES)
        DropOldestPage();

    // Only the envelope is kept: the text is walked without a polygon per character.
    CBoundsEnvelope envelope;
    layer.WalkBounds(envelope, CMatrix2D(), true);
    CBox box = BoxOf(envelope);
    if (!box.IsEmpty())
        box = {0.0f, 0.0f, box.maxX - box.minX, box.maxY - box.minY};
    m_pages.emplace_back(box, annotation);
    m_fontStacks.emplace_back();

    if (includeFont)
    {
        m_tagLists.push_back(tags);
        if (!fontStack.empty())
        {
            // The page may close fonts that were open when it began: keep those and the one in force.
            int depth = 0;
            size_t closedUnopened = 0;
            for (const auto &block : tags)
            {
                if (IsNamed(block, "font"))
                    ++depth;
                else if (IsNamed(block, "/font"))
                {
                    if (depth > 0)
                        --depth;
                    else
                        ++closedUnopened;
                }
            }
            const size_t keep = std::min(closedUnopened + 1, fontStack.size());
            m_fontStacks.back().assign(fontStack.end() - static_cast<std::ptrdiff_t>(keep), fontStack.end());
        }
    }
    else
    {
        TagList kept;
        kept.reserve(tags.size());
        for (const auto &block : tags)
            if (!IsNamed(block, "fontinit") && !IsNamed(block, "font") && !IsNamed(block, "/font"))
                kept.push_back(block);
        m_tagLists.push_back(std::move(kept));
    }

    // Also when fonts are kept but the page began without a font stack: every page carries its annotation the
    // same way.
    if (!annotation.empty())
        for (auto &block : m_tagLists.back())
            if (IsNamed(block, "print"))
                block.SetAttribute("annotation", annotation);
}

void CBackLog::DropOldestPage()
{
    m_pages.pop_front();
    m_fontStacks.pop_front();
    m_tagLists.pop_front();
    // What is displayed keeps showing the same pages, whose indices have moved down by one.
    if (m_displayedMax >= 0)
    {
        if (m_displayedMax == 0)
        {
            // The only page of the column went; the next update lays the column out again.
            ForgetView();
            return;
        }
        m_displayedMin = std::max(m_displayedMin - 1, 0);
        --m_displayedMax;
    }
    else if (m_displayedMin > 0)
        --m_displayedMin;
}

void CBackLog::RenderPage(CLinkableTextLayer *layer, const FontStack &fontStack, const TagList &tags,
                          bool forStackedView)
{
    if (!layer)
        return;
    FontStack stack = fontStack;
    if (forStackedView)
    {
        for (auto &entry : stack)
            entry.m_top = 0;
        // A page kept without fonts is drawn in the layer's own style, but at the top of its place all the same.
        layer->GetProperty().m_top = 0;
    }
    if (!stack.empty())
        ApplyProperty(*layer, stack.back());

    bool inRuby = false;
    std::string rubyBase;
    std::string rubyText;
    auto popFont = [&] {
        if (stack.size() < 2)
            return;
        stack.pop_back();
        ApplyProperty(*layer, stack.back());
    };
    for (const auto &block : tags)
    {
        const std::string &name = block.GetTagName();
        if (name == "print")
        {
            if (inRuby)
                rubyBase += block.GetAttribute("data");
            else
                layer->Print(block.GetAttribute("data").c_str());
        }
        else if (name == "rt")
            layer->NewLine();
        else if (name == "font")
        {
            CFontProperty p(layer->GetProperty());
            p.Parse(block.GetAttributes());
            if (forStackedView)
                p.m_top = 0;
            if (!IsSet(block, "exclude_backlog"))
                ApplyProperty(*layer, p);
            // Pushed even when excluded, so that the matching "/font" pops it again.
            stack.push_back(std::move(p));
        }
        else if (name == "/font")
            popFont();
        else if (name == "ruby")
        {
            if (!inRuby)
            {
                inRuby = true;
                rubyBase.clear();
                rubyText = block.GetAttribute("text");
            }
        }
        else if (name == "/ruby")
        {
            if (inRuby)
            {
                inRuby = false;
                layer->PrintUnit(rubyBase.c_str(), rubyText.c_str());
            }
        }
        else if (name == "voice")
        {
            CFontProperty p(layer->GetProperty());
            p.Parse(block.GetAttributes());
            ApplyProperty(*layer, p);
            stack.push_back(std::move(p));
            IBackLogHost *engine = m_engine;
            layer->BeginLink([engine, voice = block, layer] { ReplayVoiceThrough(engine, voice, layer); });
        }
        else if (name == "/voice")
        {
            layer->EndLink();
            popFont();
        }
    }
    layer->Invalidate();
}

void CBackLog::ReplayVoice(const CScriptBlock &voiceBlock, CLinkableTextLayer *linkLayer)
{
    ReplayVoiceThrough(m_engine, voiceBlock, linkLayer);
}

void CBackLog::Clear()
{
    ForgetView();
    m_pages.clear();
    m_fontStacks.clear();
    m_tagLists.clear();
}

CBackLog::TweenList &CBackLog::GetScrollTweens(bool up, bool out)
{
    if (up)
        return out ? m_upOut : m_upIn;
    return out ? m_downOut : m_downIn;
}

// ---- the stored form ----

void CBackLog::Save(CSerializer &archive) const
{
    archive.Write(m_pages, FIELD_PAGES);
    archive.Write(m_fontStacks, FIELD_FONT_STACKS);
    archive.Write(m_tagLists, FIELD_TAG_LISTS);
    archive.Write(m_downIn, FIELD_DOWN_IN);
    archive.Write(m_downOut, FIELD_DOWN_OUT);
    archive.Write(m_upIn, FIELD_UP_IN);
    archive.Write(m_upOut, FIELD_UP_OUT);
}

void CBackLog::Load(CSerializer &archive)
{
    ForgetView();
    archive.Read(m_pages, FIELD_PAGES);
    archive.Read(m_fontStacks, FIELD_FONT_STACKS);
    archive.Read(m_tagLists, FIELD_TAG_LISTS);
    archive.Read(m_downIn, FIELD_DOWN_IN);
    archive.Read(m_downOut, FIELD_DOWN_OUT);
    archive.Read(m_upIn, FIELD_UP_IN);
    archive.Read(m_upOut, FIELD_UP_OUT);
    RepairLoadedPages();
}

void CBackLog::RepairLoadedPages()
{
    // Index i of each queue belongs to page i, counted from the oldest; the tag lists are what a page shows.
    const size_t count = m_tagLists.size();
    m_pages.resize(count);
    m_fontStacks.resize(count);
    while (m_pages.size() > MAX_PAGES)
    {
        m_pages.pop_front();
        m_fontStacks.pop_front();
        m_tagLists.pop_front();
    }
    for (auto &page : m_pages)
    {
        const CBox &b = page.m_box;
        const bool finite =
            std::isfinite(b.minX) && std::isfinite(b.minY) && std::isfinite(b.maxX) && std::isfinite(b.maxY);
        if (!finite || b.IsEmpty())
            page.m_box = CBox();
        page.m_viewBox = CBox();
        page.m_object.reset();
        page.m_y = 0;
    }
}

} // namespace tavmere
