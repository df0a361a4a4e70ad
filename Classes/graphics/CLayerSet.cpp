// The layer-tree node: fore and back pages and child maps, dotted paths, the passes and the commit.
#include "graphics/CLayerSet.h"

#include "foundation/Log.h"
#include "foundation/StringUtil.h"
#include "graphics/FrameSignature.h"

namespace tavmere
{

namespace
{

// Splits a dotted path at its first '.', stepping over Shift_JIS characters whatever the game's
// character set (a trail byte may equal '.'). The result points at that '.' or at the end; head (when given)
// receives the name before it.
const char *SplitPath(const char *path, std::string *head)
{
    // PathFits, GetChild and SetChild all find name boundaries through this one split, so they
    // agree on how many names a path has.
    return ScanToDelimiter(path, '.', CHARSET::SJIS, head);
}

} // namespace

// The copy keeps the same owner, so it runs the same node's children until someone calls SetOwner.
// GetBackProperties relies on this for a group's back page; CopyFrom rebinds the copy to the new
// node. The caller takes ownership of the raw pointer.
IDisplayObject *CLayerSet::CPropertyHolder::Clone(bool copyProperties) const
{
    CPropertyHolder *clone = new CPropertyHolder(m_owner);
    if (copyProperties)
        clone->CopyProperties(*this);
    return clone;
}

// With matrixIsFinal the parent matrix already contains this holder's transform. Otherwise the
// holder folds its own transform into a copy before the children report bounds against it.
void CLayerSet::CPropertyHolder::WalkBounds(CBoundsSink &out, const CMatrix2D &parent, bool matrixIsFinal)
{
    CMatrix2D m(parent);
    if (!matrixIsFinal)
        ApplyTransform(m);
    if (m_owner)
        m_owner->CollectChildBounds(out, m);
}

// The dirty flags are not passed down, because each child works out its own. A holder whose owner
// has been cleared updates nothing.
void CLayerSet::CPropertyHolder::OnUpdate(const CMatrix2D &world, float alpha, int)
{
    if (m_owner)
        m_owner->UpdateChildren(world, alpha);
}

void CLayerSet::CPropertyHolder::OnDraw(const CMatrix2D &world, float alpha, int)
{
    if (m_owner)
        m_owner->DrawChildren(world, alpha);
}

// Only slot 0 is filled. The fore and back indices both start at 0, so HasBackPage stays false
// until GetBackProperties fills slot 1.
CLayerSet::CLayerSet() : m_kind(GROUP)
{
    m_pages[0] = std::make_shared<CPropertyHolder>(this);
}

CLayerSet::CLayerSet(const std::shared_ptr<IDisplayObject> &object) : m_kind(DISPLAY)
{
    m_pages[0] = object ? object : std::make_shared<CDisplayObject>();
}

// The page and the page layer point at one object: ILayer calls and display calls reach the same
// layer. A null layer still gets a plain page, so ForePage() never dereferences an empty slot.
CLayerSet::CLayerSet(const std::shared_ptr<ILayer> &layer) : m_kind(LAYER)
{
    m_pageLayers[0] = layer;
    if (layer)
        m_pages[0] = layer;
    else
        m_pages[0] = std::make_shared<CDisplayObject>();
}

// Only holders still bound to this node are cleared. A holder that CopyFrom gave to another node
// has a different owner and keeps running that node's maps.
CLayerSet::~CLayerSet()
{
    // A holder handed out by GetBackProperties may outlive its node.
    for (const auto &page : m_pages)
    {
        auto *holder = dynamic_cast<CPropertyHolder *>(page.get());
        if (holder && holder->GetOwner() == this)
            holder->SetOwner(nullptr);
    }
}

void CLayerSet::CopyFrom(const CLayerSet &other)
{
    if (&other == this)
        return;
    // The existing holders are unbound before their slots are overwritten. A holder that is still
    // shared elsewhere, such as one returned by GetBackProperties, then stops reaching into this
    // node's maps.
    CFrameSignature::NoteChange();
    for (auto &page : m_pages)
    {
        auto *holder = dynamic_cast<CPropertyHolder *>(page.get());
        if (holder && holder->GetOwner() == this)
            holder->SetOwner(nullptr);
    }
    m_kind = other.m_kind;
    for (int i = 0; i < 2; ++i)
    {
        m_pages[i] = other.m_pages[i];
        m_pageLayers[i] = other.m_pageLayers[i];
        m_children[i] = other.m_children[i];
    }
    m_forePage = other.m_forePage;
    m_backPage = other.m_backPage;
    m_foreChildren = other.m_foreChildren;
    m_backChildren = other.m_backChildren;
    m_inBackPass = other.m_inBackPass;
    // Display and layer nodes keep the pages shared with other, so later property writes on either
    // node show on both.
    if (m_kind != GROUP)
        return;
    std::shared_ptr<IDisplayObject> replaced[2];
    for (int i = 0; i < 2; ++i)
    {
        auto *holder = dynamic_cast<CPropertyHolder *>(m_pages[i].get());
        if (!holder || holder->GetOwner() != &other)
            continue;
        // Both slots may hold the same holder; they keep sharing its copy.
        if (i == 1 && m_pages[1] == other.m_pages[0] && replaced[0])
        {
            m_pages[1] = replaced[0];
            continue;
        }
        // Each holder of other gets a copy with the same properties, rebound to this node.
        // Example: other has holder A in slot 0 and back holder B in slot 1; this node ends up
        // with copies A' and B', both owned by this.
        auto *copy = dynamic_cast<CPropertyHolder *>(holder->Clone(true));
        copy->SetOwner(this);
        replaced[i].reset(copy);
        m_pages[i] = replaced[i];
    }
}

template <typename F> void CLayerSet::ForEachPage(F apply)
{
    // The back page is visited only when it is a separate object, so a setter never reaches the
    // same page twice.
    apply(*m_pages[m_forePage]);
    if (HasBackPage())
        apply(*m_pages[m_backPage]);
}

template <typename F> void CLayerSet::ForEachPageLayer(F apply)
{
    // Non-layer nodes ignore ILayer writes. Empty page-layer slots, left by a clone that is not an
    // ILayer, are skipped.
    if (m_kind != LAYER)
        return;
    if (m_pageLayers[m_forePage])
        apply(*m_pageLayers[m_forePage]);
    if (HasBackPage() && m_pageLayers[m_backPage])
        apply(*m_pageLayers[m_backPage]);
}

std::shared_ptr<ISurface> CLayerSet::GetSurface() const
{
    const auto &layer = m_pageLayers[m_forePage];
    return m_kind == LAYER && layer ? layer->GetSurface() : nullptr;
}

std::shared_ptr<ISurface> CLayerSet::GetMask() const
{
    const auto &layer = m_pageLayers[m_forePage];
    return m_kind == LAYER && layer ? layer->GetMask() : nullptr;
}

int CLayerSet::GetColorKey() const
{
    const auto &layer = m_pageLayers[m_forePage];
    return m_kind == LAYER && layer ? layer->GetColorKey() : 0;
}

int CLayerSet::GetClickableThreshold() const
{
    const auto &layer = m_pageLayers[m_forePage];
    return m_kind == LAYER && layer ? layer->GetClickableThreshold() : 0;
}

bool CLayerSet::IsDraggable() const
{
    const auto &layer = m_pageLayers[m_forePage];
    return m_kind == LAYER && layer && layer->IsDraggable();
}

ILayer::EventHandler CLayerSet::GetEventHandler(EVENT_TYPE type) const
{
    const auto &layer = m_pageLayers[m_forePage];
    return m_kind == LAYER && layer ? layer->GetEventHandler(type) : EventHandler();
}

bool CLayerSet::IsEventEnabled(EVENT_TYPE type) const
{
    const auto &layer = m_pageLayers[m_forePage];
    return m_kind == LAYER && layer && layer->IsEventEnabled(type);
}

void CLayerSet::SetSurface(const std::shared_ptr<ISurface> &surface)
{
    ForEachPageLayer([&](ILayer &layer) { layer.SetSurface(surface); });
}

void CLayerSet::SetMask(const std::shared_ptr<ISurface> &mask)
{
    ForEachPageLayer([&](ILayer &layer) { layer.SetMask(mask); });
}

void CLayerSet::SetColorKey(int key)
{
    ForEachPageLayer([&](ILayer &layer) { layer.SetColorKey(key); });
}

void CLayerSet::SetClickableThreshold(int threshold)
{
    ForEachPageLayer([&](ILayer &layer) { layer.SetClickableThreshold(threshold); });
}

void CLayerSet::SetDraggable(bool draggable)
{
    ForEachPageLayer([&](ILayer &layer) { layer.SetDraggable(draggable); });
}

void CLayerSet::SetEventHandler(EVENT_TYPE type, const EventHandler &handler)
{
    ForEachPageLayer([&](ILayer &layer) { layer.SetEventHandler(type, handler); });
}

void CLayerSet::SetEventEnabled(EVENT_TYPE type, bool enabled)
{
    ForEachPageLayer([&](ILayer &layer) { layer.SetEventEnabled(type, enabled); });
}

void CLayerSet::StartDrag()
{
    ForEachPageLayer([](ILayer &layer) { layer.StartDrag(); });
}

void CLayerSet::SetLeft(int left)
{
    ForEachPage([&](IDisplayObject &page) { page.SetLeft(left); });
}

void CLayerSet::SetTop(int top)
{
    ForEachPage([&](IDisplayObject &page) { page.SetTop(top); });
}

void CLayerSet::SetAlpha(int alpha)
{
    ForEachPage([&](IDisplayObject &page) { page.SetAlpha(alpha); });
}

void CLayerSet::SetAnchorX(int anchorX)
{
    ForEachPage([&](IDisplayObject &page) { page.SetAnchorX(anchorX); });
}

void CLayerSet::SetAnchorY(int anchorY)
{
    ForEachPage([&](IDisplayObject &page) { page.SetAnchorY(anchorY); });
}

void CLayerSet::SetXScale(int xscale)
{
    ForEachPage([&](IDisplayObject &page) { page.SetXScale(xscale); });
}

void CLayerSet::SetYScale(int yscale)
{
    ForEachPage([&](IDisplayObject &page) { page.SetYScale(yscale); });
}

void CLayerSet::SetRotate(int degrees)
{
    ForEachPage([&](IDisplayObject &page) { page.SetRotate(degrees); });
}

void CLayerSet::SetReverseX(bool reverse)
{
    ForEachPage([&](IDisplayObject &page) { page.SetReverseX(reverse); });
}

void CLayerSet::SetReverseY(bool reverse)
{
    ForEachPage([&](IDisplayObject &page) { page.SetReverseY(reverse); });
}

void CLayerSet::SetClip(const IRect &clip)
{
    ForEachPage([&](IDisplayObject &page) { page.SetClip(clip); });
}

void CLayerSet::SetLayerMode(LAYER_MODE mode)
{
    ForEachPage([&](IDisplayObject &page) { page.SetLayerMode(mode); });
}

void CLayerSet::SetVisible(bool visible)
{
    ForEachPage([&](IDisplayObject &page) { page.SetVisible(visible); });
}

// Without copyProperties the result is an empty group whatever this node's kind, which SetChild
// uses for missing intermediate names. With it, CopyFrom also copies m_kind, so a layer node's
// clone is a layer node sharing its pages.
IDisplayObject *CLayerSet::Clone(bool copyProperties) const
{
    CLayerSet *clone = new CLayerSet();
    if (copyProperties)
        clone->CopyFrom(*this);
    return clone;
}

void CLayerSet::Update(const CMatrix2D &parent, float parentAlpha)
{
    // Only the fore page runs here; UpdateBack runs the prepared page.
    ForePage().Update(parent, parentAlpha);
}

void CLayerSet::Draw(const CMatrix2D &parent, float parentAlpha)
{
    ForePage().Draw(parent, parentAlpha);
}

void CLayerSet::WalkBounds(CBoundsSink &out, const CMatrix2D &parent, bool matrixIsFinal)
{
    ForePage().WalkBounds(out, parent, matrixIsFinal);
}

void CLayerSet::UpdateBack(const CMatrix2D &parent, float parentAlpha)
{
    // The flag makes this node's holder walk the back maps through UpdateChildren. Without a back
    // page, m_backPage equals m_forePage and the shown page is run.
    m_inBackPass = true;
    m_pages[m_backPage]->Update(parent, parentAlpha);
    m_inBackPass = false;
}

void CLayerSet::DrawBack(const CMatrix2D &parent, float parentAlpha)
{
    m_inBackPass = true;
    m_pages[m_backPage]->Draw(parent, parentAlpha);
    m_inBackPass = false;
}

std::shared_ptr<IDisplayObject> CLayerSet::PeekBackProperties()
{
    // With no back page, m_backPage equals m_forePage, so the fore page is returned.
    return m_pages[m_backPage];
}

std::shared_ptr<IDisplayObject> CLayerSet::GetBackProperties()
{
    if (!HasBackPage())
    {
        CFrameSignature::NoteChange();
        // Example: with fore 0, the back goes into slot 1. After a commit has moved fore to 1, it
        // goes into slot 0.
        const int back = m_forePage == 0 ? 1 : 0;
        if (m_kind == LAYER && m_pageLayers[m_forePage])
        {
            // A layer is cloned through its own Clone, so that one object fills both the page slot
            // and the page-layer slot. If the clone is not an ILayer, only the page slot is
            // filled.
            std::shared_ptr<IDisplayObject> clone(m_pageLayers[m_forePage]->Clone(true));
            m_pageLayers[back] = std::dynamic_pointer_cast<ILayer>(clone);
            m_pages[back] = clone;
        }
        else
        {
            m_pages[back].reset(m_pages[m_forePage]->Clone(true));
        }
        // A failed clone still leaves a usable page, keeping the rule that a slot in use is never
        // empty.
        if (!m_pages[back])
            m_pages[back] = std::make_shared<CDisplayObject>();
        m_backPage = back;
    }
    return m_pages[m_backPage];
}

void CLayerSet::MakeBackChildren()
{
    if (HasBackChildren())
        return;
    CFrameSignature::NoteChange();
    m_backChildren = m_foreChildren == 0 ? 1 : 0;
    // Only the map is copied: the back map holds the same child nodes, so a child's own properties
    // still change through that child's pages.
    m_children[m_backChildren] = m_children[m_foreChildren];
}

bool CLayerSet::PathFits(const std::string &path)
{
    // The length check comes first, so the depth count below scans at most MAX_PATH_LENGTH bytes.
    // Example: "a.b.c" fits with depth 3.
    if (path.size() > MAX_PATH_LENGTH)
        return false;
    size_t depth = 1;
    for (const char *rest = SplitPath(path.c_str(), nullptr); *rest == '.'; rest = SplitPath(rest + 1, nullptr))
        ++depth;
    return depth <= MAX_PATH_DEPTH;
}

std::shared_ptr<CLayerSet> CLayerSet::GetChild(const std::string &path)
{
    if (path.size() > MAX_PATH_LENGTH)
        return nullptr;
    CLayerSet *node = this;
    std::string head;
    const char *rest = SplitPath(path.c_str(), &head);
    // No layer hangs deeper than a path may reach: the walk stops there, without measuring the path first.
    for (size_t depth = 1; depth <= MAX_PATH_DEPTH; ++depth)
    {
        // The back map is read; without back children its index equals the fore index, so the
        // shown map is searched.
        const ChildMap &back = node->m_children[node->m_backChildren];
        auto it = back.find(head);
        if (it == back.end())
            return nullptr;
        // The last name may be any kind of node. Only a name with more path after it must be a
        // group.
        if (*rest != '.')
            return it->second;
        if (it->second->GetKind() != GROUP)
            return nullptr;
        node = it->second.get();
        rest = SplitPath(rest + 1, &head);
    }
    // Reached only for paths with more than MAX_PATH_DEPTH names, each of them present.
    return nullptr;
}

bool CLayerSet::SetChild(const std::string &path, const std::shared_ptr<CLayerSet> &node)
{
    if (!PathFits(path))
    {
        Log(LOG_ERROR, "a layer path of %zu bytes deeper than %zu names or longer than %zu bytes is refused",
            path.size(), MAX_PATH_DEPTH, MAX_PATH_LENGTH);
        return false;
    }
    // Walked level by level: each name but the last is a group, made when missing.
    CLayerSet *parent = this;
    std::string head;
    const char *rest = SplitPath(path.c_str(), &head);
    while (*rest == '.')
    {
        std::shared_ptr<CLayerSet> child;
        ChildMap &children = parent->m_children[parent->m_backChildren];
        auto it = children.find(head);
        if (it != children.end())
        {
            // The path goes through a non-group: nothing changes, yet true is returned, as for any
            // path that fits.
            if (it->second->GetKind() != GROUP)
                return true;
            child = it->second;
        }
        else
        {
            // When erasing, a missing intermediate name means there is nothing to erase.
            if (!node)
                return true;
            // Of the parent's class: an engine layer makes engine-layer groups.
            IDisplayObject *clone = parent->Clone(false);
            child.reset(dynamic_cast<CLayerSet *>(clone));
            if (!child)
            {
                delete clone;
                return true;
            }
            // The new group goes only into the parent's back map, so the shown tree gains it only
            // at CommitBack.
            parent->MakeBackChildren();
            parent->m_children[parent->m_backChildren][head] = child;
        }
        parent = child.get();
        rest = SplitPath(rest + 1, &head);
    }
    // The target map is split from the fore map before the write, so the shown children stay as
    // they are until the commit.
    parent->MakeBackChildren();
    CFrameSignature::NoteChange();
    if (node)
        parent->m_children[parent->m_backChildren][head] = node;
    else
        parent->m_children[parent->m_backChildren].erase(head);
    return true;
}

void CLayerSet::CommitBack()
{
    CFrameSignature::NoteChange();
    // Children are committed through the back map. Nodes present only in the fore map are dropped
    // with the clear below, without being committed.
    for (const auto &entry : m_children[m_backChildren])
        entry.second->CommitBack();
    if (HasBackPage())
    {
        m_pages[m_forePage].reset();
        m_pageLayers[m_forePage].reset();
    }
    if (HasBackChildren())
        m_children[m_foreChildren].clear();
    // After this the fore and back indices are equal again. Example: fore 0 and back 1 become 1
    // and 1, and the next GetBackProperties or SetChild prepares slot 0.
    m_forePage = m_backPage;
    m_foreChildren = m_backChildren;
}

void CLayerSet::UpdateChildren(const CMatrix2D &world, float alpha)
{
    const bool back = m_inBackPass;
    std::vector<std::shared_ptr<CLayerSet>> order;
    // The member's storage is borrowed for the pass. A nested call made from a handler finds it
    // empty and fills a vector of its own. Holding the shared pointers keeps children that a
    // handler erases alive until the pass ends.
    order.swap(m_updateOrder);
    const ChildMap &children = m_children[back ? m_backChildren : m_foreChildren];
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        order.push_back(it->second);
    for (const auto &child : order)
    {
        if (back)
            child->UpdateBack(world, alpha);
        else
            child->Update(world, alpha);
    }
    order.clear();
    // Whichever buffer is larger is kept for the next pass.
    if (m_updateOrder.capacity() < order.capacity())
        m_updateOrder.swap(order);
}

void CLayerSet::DrawChildren(const CMatrix2D &world, float alpha)
{
    // Unlike UpdateChildren, this walks the map directly with no snapshot.
    if (m_inBackPass)
    {
        for (const auto &entry : m_children[m_backChildren])
            entry.second->DrawBack(world, alpha);
        return;
    }
    for (const auto &entry : m_children[m_foreChildren])
        entry.second->Draw(world, alpha);
}

void CLayerSet::CollectChildBounds(CBoundsSink &out, const CMatrix2D &world)
{
    // Only the shown map counts. false lets each child apply its own transform to the group's
    // matrix.
    for (const auto &entry : m_children[m_foreChildren])
        entry.second->WalkBounds(out, world, false);
}

} // namespace tavmere
