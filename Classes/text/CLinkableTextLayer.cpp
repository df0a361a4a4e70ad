// Links of message text: highlight layers of linked characters, the pulsing glow, clicks and the callbacks.
#include "text/CLinkableTextLayer.h"

#include "foundation/TTween.h"
#include "foundation/TweenRegistry.h"
#include "graphics/DisplayObjectClone.h"
#include "graphics/ILayer.h"
#include "graphics/ILayerFactory.h"
#include "graphics/ISurface.h"

namespace tavmere
{

namespace
{

// The glow: additive white up to this alpha, one way in this many milliseconds.
constexpr int kGlowAlpha = 128;
constexpr int kGlowTime = 500;

} // namespace

// ---- linked characters ----

CLinkableTextLayer::CLinkableOneChar::CLinkableOneChar(CLinkableTextLayer *layer, uint16_t code, bool isRuby)
    : COneChar(layer, code, isRuby)
{
    // Without an open link or a layer factory the character stays a plain character with no
    // highlight and no events.
    if (!layer->m_linkOpen || !layer->GetLayerFactory())
        return;
    const CProperty &p = layer->GetProperty();
    // The highlight covers the character's cell with the spacing above it (and below a base character).
    const int height = isRuby ? p.m_rubySize + p.m_spaceTop : p.m_size + p.m_spaceMiddle + p.m_spaceBottom;
    std::shared_ptr<ISurface> surface = layer->m_surfaceFactory ? layer->m_surfaceFactory->Create() : nullptr;
    if (surface && !surface->Init(GetAdvance(), height, ISurface::BITS_32, 0))
    {
        surface->Lock();
        surface->Fill(0xFFFFFFFFu);
        surface->Commit();
        surface->Unlock();
    }
    m_hoverLayer = layer->GetLayerFactory()->Create();
    if (!m_hoverLayer)
        return;
    m_hoverLayer->SetSurface(surface);
    m_hoverLayer->SetTop(isRuby ? -p.m_spaceTop : -p.m_spaceMiddle);
    // The highlight starts invisible. Added onto the glyph in ADD mode, the white fill brightens
    // it as the tween raises alpha.
    m_hoverLayer->SetAlpha(0);
    m_hoverLayer->SetLayerMode(IDisplayObject::ADD);
    EnableEvents();
}

CLinkableTextLayer::CLinkableOneChar::~CLinkableOneChar()
{
    // The tween's setter holds a raw pointer to the highlight layer, which dies with this
    // character, so the tween must go first.
    if (m_hoverTween != 0)
        TweenRegistryCancel(m_hoverTween);
}

IDisplayObject *CLinkableTextLayer::CLinkableOneChar::Clone(bool copyProperties) const
{
    // Built with the default constructor, so the copy has no highlight layer and EnableEvents
    // leaves it without handlers.
    auto *clone = new CLinkableOneChar();
    if (copyProperties)
        clone->CopyCharFrom(*this);
    return clone;
}

void CLinkableTextLayer::CLinkableOneChar::EnableEvents()
{
    if (!m_hoverLayer)
        return;
    // The handlers capture this and only set flags; COneLink reads and clears those flags in its
    // own update.
    m_hoverLayer->SetEventHandler(ILayer::CLICK, [this] { OnClick(); });
    m_hoverLayer->SetEventHandler(ILayer::ROLLOVER, [this] { OnRollOver(); });
    m_hoverLayer->SetEventHandler(ILayer::ROLLOUT, [this] { OnRollOut(); });
}

void CLinkableTextLayer::CLinkableOneChar::DisableEvents()
{
    m_clicked = false;
    m_hover = false;
    if (m_hoverTween != 0)
        TweenRegistryCancel(m_hoverTween);
    if (!m_hoverLayer)
        return;
    // Alpha is zeroed here because cancelling the tween stops the pulse wherever it stood.
    m_hoverLayer->SetAlpha(0);
    for (ILayer::EVENT_TYPE type : {ILayer::CLICK, ILayer::ROLLOVER, ILayer::ROLLOUT})
        m_hoverLayer->SetEventHandler(type, nullptr);
}

void CLinkableTextLayer::CLinkableOneChar::StartHover()
{
    // Any earlier pulse is cancelled, so that two tweens never drive the same alpha.
    if (m_hoverTween != 0)
        TweenRegistryCancel(m_hoverTween);
    if (!m_hoverLayer)
        return;
    ILayer *glow = m_hoverLayer.get();
    auto *tween = new TTween<int>([glow](int v) { glow->SetAlpha(v); }, 0, kGlowAlpha, kGlowTime, 0);
    tween->SetRoundTripCount(-1);
    m_hoverTween = TweenRegistryAdd(tween);
}

void CLinkableTextLayer::CLinkableOneChar::StopHover()
{
    // A tween already gone is skipped. On the way down it is allowed to finish that trip; on the
    // way up it gets one more trip, so it ends at 0.
    if (auto *tween = dynamic_cast<TTween<int> *>(TweenRegistryFind(m_hoverTween)))
        tween->SetRoundTripCount(tween->IsReturning() ? 0 : 1);
}

void CLinkableTextLayer::CLinkableOneChar::OnUpdate(const CMatrix2D &world, float alpha, int dirtyFlags)
{
    // The highlight layer is updated with the character's own transform, so it tests the pointer
    // over the character's cell.
    COneChar::OnUpdate(world, alpha, dirtyFlags);
    // The highlight layer tests the pointer in its update pass and fires the handlers.
    if (m_hoverLayer)
        m_hoverLayer->Update(world, alpha);
}

void CLinkableTextLayer::CLinkableOneChar::OnDraw(const CMatrix2D &world, float alpha, int dirtyFlags)
{
    // Drawn after the glyph, so the additive glow lies over it.
    COneChar::OnDraw(world, alpha, dirtyFlags);
    if (m_hoverLayer)
        m_hoverLayer->Draw(world, alpha);
}

// ---- links ----

CLinkableTextLayer::COneLink::COneLink(CLinkableTextLayer *owner, std::function<void()> callback)
    : m_owner(owner), m_callback(std::move(callback))
{}

bool CLinkableTextLayer::COneLink::Update()
{
    bool clickedAny = false;
    bool hoverAny = false;
    for (CLinkableOneChar *c : m_chars)
    {
        // The click flag of every character is cleared each frame, so one click is acted on once.
        clickedAny = clickedAny || c->IsClicked();
        hoverAny = hoverAny || c->IsHover();
        c->ClearClicked();
    }
    if (clickedAny)
    {
        // Disabling every link cancels their tweens and zeroes their glow, so m_hovered is reset
        // here without StopHover.
        m_owner->DisableLinks();
        m_hovered = false;
        return true;
    }
    // Glow starts and stops only when the link as a whole changes state. A pointer that moves from
    // one character to another of the same link keeps the pulse running.
    if (!m_hovered && hoverAny)
    {
        for (CLinkableOneChar *c : m_chars)
            c->StartHover();
        m_hovered = true;
    }
    else if (m_hovered && !hoverAny)
    {
        for (CLinkableOneChar *c : m_chars)
            c->StopHover();
        m_hovered = false;
    }
    return false;
}

// ---- the layer ----

CLinkableTextLayer::CLinkableTextLayer(std::shared_ptr<CFontRenderer> fontRenderer,
                                       std::shared_ptr<ILayerFactory> layerFactory,
                                       std::shared_ptr<ISurfaceFactory> surfaceFactory)
    : CTextLayer(std::move(fontRenderer), std::move(layerFactory)), m_surfaceFactory(std::move(surfaceFactory))
{}

CLinkableTextLayer::~CLinkableTextLayer()
{
    m_links.clear();
}

IDisplayObject *CLinkableTextLayer::Clone(bool copyProperties) const
{
    // The links and the open-link state are not copied, so the copy starts with no links.
    auto *clone = new CLinkableTextLayer();
    if (copyProperties)
    {
        CopyLayerTo(*clone);
        clone->m_surfaceFactory = m_surfaceFactory;
        clone->m_linkable = m_linkable;
    }
    else
    {
        clone->StartEmptyPage();
    }
    return clone;
}

void CLinkableTextLayer::OnUpdate(const CMatrix2D &world, float alpha, int dirtyFlags)
{
    CTextLayer::OnUpdate(world, alpha, dirtyFlags);
    // A callback may clear the layer or open new links, which deletes characters the walk reads: the walk goes
    // over a copy of the list and the callback runs after it.
    std::shared_ptr<COneLink> clicked;
    const std::vector<std::shared_ptr<COneLink>> links = m_links;
    for (const auto &link : links)
        if (link->Update() && !clicked)
            clicked = link;
    if (clicked)
    {
        // The callback is copied and clicked holds the link, so both survive a callback that
        // clears m_links.
        const std::function<void()> callback = clicked->GetCallback();
        if (callback)
            callback();
    }
}

bool CLinkableTextLayer::AddBlock(std::unique_ptr<COneBlock> block)
{
    // The raw pointer is taken before the move, which leaves block empty. A true result means the
    // base refused the block, and no link is touched then.
    COneBlock *placed = block.get();
    if (CTextLayer::AddBlock(std::move(block)))
        return true;
    if (m_linkOpen && !m_links.empty() && placed)
    {
        COneLink &link = *m_links.back();
        for (const auto &c : placed->GetBaseChars())
            if (auto *linked = dynamic_cast<CLinkableOneChar *>(c.get()))
                link.AddChar(linked);
        for (const auto &c : placed->GetRubyChars())
            if (auto *linked = dynamic_cast<CLinkableOneChar *>(c.get()))
                link.AddChar(linked);
    }
    return false;
}

void CLinkableTextLayer::ClearWithTweens(const std::vector<CTweenInfo> &infos)
{
    CTextLayer::ClearWithTweens(infos);
    // Links are dropped after the base clear, and the open link ends, so text printed later joins
    // no link until BeginLink.
    m_links.clear();
    m_linkOpen = false;
}

void CLinkableTextLayer::Clear()
{
    ClearWithTweens({});
}

std::unique_ptr<CTextLayer::COneChar> CLinkableTextLayer::CreateChar(uint16_t code, bool isRuby)
{
    // Every character is of the linkable type. Whether it gets a highlight is decided in its
    // constructor from m_linkOpen.
    return std::make_unique<CLinkableOneChar>(this, code, isRuby);
}

void CLinkableTextLayer::Layout()
{
    if (m_linkOpen)
        EndLink();
    CTextLayer::Layout();
}

void CLinkableTextLayer::BeginLink(std::function<void()> callback)
{
    if (m_linkOpen)
        EndLink();
    // AddBlock fills the last link in the list, so the new link is appended last.
    m_links.push_back(std::make_shared<COneLink>(this, std::move(callback)));
    m_linkOpen = true;
}

void CLinkableTextLayer::EnableLinks()
{
    // Characters without a highlight layer are skipped inside EnableEvents. A glow cut off by
    // DisableLinks is not restarted here.
    for (const auto &link : m_links)
        for (CLinkableOneChar *c : link->GetChars())
            c->EnableEvents();
}

void CLinkableTextLayer::DisableLinks()
{
    for (const auto &link : m_links)
        for (CLinkableOneChar *c : link->GetChars())
            c->DisableEvents();
}

} // namespace tavmere
