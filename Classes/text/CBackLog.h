// The message backlog: the pages the player has read, kept as the blocks that printed them (with the fonts in
// force and an annotation) rather than as pixels, rendered again into text layers on demand. Shown either page
// by page in a message layer the engine binds, with the scenario's backlog tweens, or, placed into the layer
// tree as a display object, as one scrollable column of all pages in which only the pages that meet the screen
// are rendered. Saved with the game.
#pragma once

#include "foundation/ISerializable.h"
#include "graphics/CDisplayObject.h"
#include "script/CScriptBlock.h"
#include "text/CFontProperty.h"
#include "text/CTextLayer.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{

class CLinkableTextLayer;
class IBackLogHost;
struct CBoundsPolygon;

class CBackLog : public CDisplayObject, public ISerializable
{
public:
    using FontStack = std::deque<CFontProperty>;
    using TagList = std::vector<CScriptBlock>;
    using TweenList = std::vector<CTextLayer::CTweenInfo>;

    // Pages beyond this are dropped, oldest first.
    static constexpr size_t MAX_PAGES = 101;

    // An axis-aligned box of float points. A box whose maximum lies below its minimum is empty: it meets nothing.
    struct CBox
    {
        float minX = 0.0f;
        float minY = 0.0f;
        float maxX = -1.0f;
        float maxY = -1.0f;

        bool IsEmpty() const { return !(minX <= maxX && minY <= maxY); }
    };

    // One kept page: the bounds of its text and its place in the scrolling column.
    class CPage : public ISerializable
    {
    public:
        enum FIELD : uint32_t
        {
            FIELD_MIN_X = 0,
            FIELD_MIN_Y = 1,
            FIELD_MAX_X = 2,
            FIELD_MAX_Y = 3,
            FIELD_ANNOTATION = 4,
        };

        CPage() = default;
        CPage(const CBox &box, const std::string &annotation) : m_box(box), m_annotation(annotation) {}
        ~CPage() override = default;
        CPage(const CPage &) = default;
        CPage(CPage &&) noexcept = default;
        CPage &operator=(const CPage &) = default;
        CPage &operator=(CPage &&) noexcept = default;

        // max y - min y + 1 of the text bounds, as int; 0 for an empty box.
        int GetHeight() const;

        const CBox &GetBox() const { return m_box; }
        const CBox &GetViewBox() const { return m_viewBox; }
        const std::string &GetAnnotation() const { return m_annotation; }
        // The page rendered for the column; empty while the page is not on screen.
        const std::shared_ptr<CLinkableTextLayer> &GetObject() const { return m_object; }
        // The page's top in the column (its offset, for scripts).
        int GetY() const { return m_y; }

        // The box is stored; the column place and the rendered page are not.
        void Save(CSerializer &archive) const override;
        void Load(CSerializer &archive) override;

    private:
        friend class CBackLog;

        CBox m_box;
        CBox m_viewBox;
        std::string m_annotation;
        std::shared_ptr<CLinkableTextLayer> m_object;
        int m_y = 0;
    };

    // Field ids of the stored form.
    enum FIELD : uint32_t
    {
        FIELD_FONT_STACKS = 1,
        FIELD_TAG_LISTS = 2,
        FIELD_DOWN_IN = 3,
        FIELD_DOWN_OUT = 4,
        FIELD_UP_IN = 5,
        FIELD_UP_OUT = 6,
        FIELD_PAGES = 7,
    };

    // engine: the owner, which outlives the backlog (may be null: no voice is replayed and the column shows
    // nothing). messageLayer: the current message layer, whose copy becomes the template every page of the
    // column is rendered into (may be empty: the column then renders nothing).
    CBackLog(IBackLogHost *engine, const std::shared_ptr<CLinkableTextLayer> &messageLayer);
    ~CBackLog() override;
    CBackLog(const CBackLog &) = delete;
    CBackLog &operator=(const CBackLog &) = delete;

    // The store.

    // Keeps the page that layer shows: tags are the blocks recorded for it, fontStack the layer's font stack when
    // the page began (bottom first), includeFont the engine's switch for keeping fonts. A page without a "print"
    // block is not kept. A non-empty annotation is kept with the page and set as the parameter "annotation" of
    // each of its "print" blocks.
    void AddPage(CTextLayer &layer, const FontStack &fontStack, const TagList &tags, bool includeFont,
                 const std::string &annotation);
    // Replays one page into layer (nothing without one); voice passages become links that replay the voice.
    // forStackedView puts the text at the top of the layer's box (the column places the layer itself).
    void RenderPage(CLinkableTextLayer *layer, const FontStack &fontStack, const TagList &tags, bool forStackedView);
    // The click callback of a voice link: the voice plays again and the links of linkLayer answer clicks again.
    void ReplayVoice(const CScriptBlock &voiceBlock, CLinkableTextLayer *linkLayer);
    // Forgets every page. Whatever is displayed goes with them: the column is emptied, and page-by-page browsing
    // keeps its layer but has no page left to step to. Tween lists and margins stay.
    void Clear();

    const std::deque<CPage> &GetPages() const { return m_pages; }
    const std::deque<FontStack> &GetFontStacks() const { return m_fontStacks; }
    // One list per page: its length is the page count.
    const std::deque<TagList> &GetTagLists() const { return m_tagLists; }
    // (false, false) down in, (false, true) down out, (true, false) up in, (true, true) up out: the lists the
    // scenario sets for "backlog_down_in", "backlog_down_out", "backlog_up_in" and "backlog_up_out".
    TweenList &GetScrollTweens(bool up, bool out);

    // Page by page.

    // Binds layer and shows the newest page in it with the down-in tweens; true when nothing is shown (no layer,
    // no pages).
    bool ShowLastPage(const std::shared_ptr<CLinkableTextLayer> &layer);
    // One page older (back, tested first) or newer (forward). True when the engine should close the backlog: no
    // layer is bound, forward was asked on the newest page, or the shown page is gone. Back on the oldest page
    // does nothing and returns false.
    bool Step(bool back, bool forward);
    // Ends either kind of display: the bound layer is cleared with the up-out tweens and let go; without one the
    // column's rendered pages are released.
    void Close();
    const std::shared_ptr<CLinkableTextLayer> &GetBoundLayer() const { return m_boundLayer; }

    // The scrolling column.

    // True when there are no pages (nothing changes); else the next update lays the column out anew.
    bool ResetView();
    // Pixels above the first page, between pages (also after the last) and below the last page; used by the
    // next layout.
    void SetMarginTop(int margin) { m_marginTop = margin; }
    void SetMarginMiddle(int margin) { m_marginMiddle = margin; }
    void SetMarginBottom(int margin) { m_marginBottom = margin; }
    int GetMarginTop() const { return m_marginTop; }
    int GetMarginMiddle() const { return m_marginMiddle; }
    int GetMarginBottom() const { return m_marginBottom; }
    // -1 while nothing is displayed; while browsing page by page the minimum is the shown page.
    int GetDisplayedPageMin() const { return m_displayedMin; }
    int GetDisplayedPageMax() const { return m_displayedMax; }
    // The lowest top the column may scroll to; 0 or more when the column fits on the screen.
    int GetScrollMax() const { return m_scrollMax; }

    // Scrolling: ignored while the column fits the screen, else kept between the scroll maximum and 0.
    void SetTop(int top) override;
    void OnUpdate(const CMatrix2D &world, float alpha, int dirtyFlags) override;
    void OnDraw(const CMatrix2D &world, float alpha, int dirtyFlags) override;

    void Save(CSerializer &archive) const override;
    // Pages, font stacks and tag lists that do not match in number (a damaged save) are brought into line:
    // the tag lists decide the page count, missing page records and font stacks are made up (an empty box, an
    // empty stack), surplus ones dropped, and beyond MAX_PAGES the oldest pages go. A page box that is not a
    // finite, ordered box becomes empty. Whatever was displayed is let go.
    void Load(CSerializer &archive) override;

private:
    // The smallest box around every point of the polygons; an empty box when there is none.
    static CBox EnvelopeOf(const std::vector<CBoundsPolygon> &polygons);
    // The box of an envelope; an empty box when it holds no point.
    static CBox BoxOf(const CBoundsEnvelope &envelope);
    void DropOldestPage();
    void RenderColumnPage(int index);
    void ReleaseColumnPage(int index);
    // Lets go of the column and of the browse position; the bound layer stays.
    void ForgetView();
    void RepairLoadedPages();
    bool IsPage(int index) const { return index >= 0 && static_cast<size_t>(index) < m_pages.size(); }

    IBackLogHost *m_engine;
    std::shared_ptr<CLinkableTextLayer> m_pageTemplate;
    std::deque<CPage> m_pages;
    std::deque<FontStack> m_fontStacks;
    std::deque<TagList> m_tagLists;
    int m_marginTop = 0;
    int m_marginMiddle = 0;
    int m_marginBottom = 0;
    int m_displayedMin = -1;
    int m_displayedMax = -1;
    int m_scrollMax = 0;
    std::shared_ptr<CLinkableTextLayer> m_boundLayer;
    TweenList m_downIn;
    TweenList m_downOut;
    TweenList m_upIn;
    TweenList m_upOut;
};

} // namespace tavmere
