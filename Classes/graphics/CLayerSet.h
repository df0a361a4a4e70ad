// A node of the layer tree. Every node keeps the state the screen shows (fore) and the state in which
// changes are prepared (back), so that a transition can draw both and then make the prepared one current
// in one step. Each state has a page (the node's own display object) and a map of named children, copied
// apart and only on their first change.
#pragma once

#include "graphics/CDisplayObject.h"
#include "graphics/CLayerNameLess.h"
#include "graphics/ILayer.h"

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace tavmere
{

class CLayerSet : public ILayer
{
public:
    // Fixed at construction.
    enum KIND : int
    {
        GROUP = 0,   // the page is a property holder that runs the children
        DISPLAY = 1, // the page is any display object (an animation, a message layer, the backlog)
        LAYER = 2,   // the page is an image layer, also exposed through this node's ILayer part
    };

    using ChildMap = std::map<std::string, std::shared_ptr<CLayerSet>, CLayerNameLess>;

    // The deepest and the longest dotted path a layer may have. Real games nest a handful of levels under
    // short names; the bounds keep the tree's passes (drawing, committing, freeing walk it level by level) and the
    // per-level path copies small whatever a script or a save names. 1024 bytes leave 16 bytes a name at the
    // deepest level and keep a path inside one log line.
    static constexpr size_t MAX_PATH_DEPTH = 64;
    static constexpr size_t MAX_PATH_LENGTH = 1024;
    // The path has at most MAX_PATH_DEPTH names and MAX_PATH_LENGTH bytes.
    static bool PathFits(const std::string &path);

    // The page of a group: the group's display properties, through which its children are updated and
    // drawn with the group's world matrix and effective alpha.
    class CPropertyHolder : public CDisplayObject
    {
    public:
        explicit CPropertyHolder(CLayerSet *owner) : m_owner(owner) {}

        // A holder with the same owner.
        IDisplayObject *Clone(bool copyProperties) const override;
        void WalkBounds(CBoundsSink &out, const CMatrix2D &parent, bool matrixIsFinal) override;
        void OnUpdate(const CMatrix2D &world, float alpha, int dirtyFlags) override;
        void OnDraw(const CMatrix2D &world, float alpha, int dirtyFlags) override;

        CLayerSet *GetOwner() const { return m_owner; }
        // Null once the owner is gone: the holder then runs nothing.
        void SetOwner(CLayerSet *owner) { m_owner = owner; }

    private:
        CLayerSet *m_owner; // not owned
    };

    // A group.
    CLayerSet();
    // A display node showing the object (an empty pointer shows nothing).
    explicit CLayerSet(const std::shared_ptr<IDisplayObject> &object);
    // An image-layer node.
    explicit CLayerSet(const std::shared_ptr<ILayer> &layer);
    // Any class of image layer makes an image-layer node, not a display node.
    template <typename T, std::enable_if_t<std::is_base_of_v<ILayer, T> && !std::is_same_v<ILayer, T>, int> = 0>
    explicit CLayerSet(const std::shared_ptr<T> &layer) : CLayerSet(std::shared_ptr<ILayer>(layer))
    {}
    ~CLayerSet() override;

    CLayerSet(const CLayerSet &) = delete;
    CLayerSet &operator=(const CLayerSet &) = delete;

    // ILayer: kind LAYER reads the fore page layer and writes the fore and the back page layer; the other
    // kinds answer empty values and ignore writes.
    std::shared_ptr<ISurface> GetSurface() const override;
    std::shared_ptr<ISurface> GetMask() const override;
    int GetColorKey() const override;
    int GetClickableThreshold() const override;
    bool IsDraggable() const override;
    EventHandler GetEventHandler(EVENT_TYPE type) const override;
    bool IsEventEnabled(EVENT_TYPE type) const override;
    void SetSurface(const std::shared_ptr<ISurface> &surface) override;
    void SetMask(const std::shared_ptr<ISurface> &mask) override;
    void SetColorKey(int key) override;
    void SetClickableThreshold(int threshold) override;
    void SetDraggable(bool draggable) override;
    void SetEventHandler(EVENT_TYPE type, const EventHandler &handler) override;
    void SetEventEnabled(EVENT_TYPE type, bool enabled) override;
    void StartDrag() override;

    // The passes over the prepared state: the back page, and below a group the back maps.
    virtual void UpdateBack(const CMatrix2D &parent, float parentAlpha);
    virtual void DrawBack(const CMatrix2D &parent, float parentAlpha);
    virtual KIND GetKind() const { return m_kind; }
    // The node at a dotted path, looked up level by level in the back maps; empty when a name is missing,
    // the path goes through a node that is not a group, or the path does not fit (PathFits).
    virtual std::shared_ptr<CLayerSet> GetChild(const std::string &path);
    virtual ChildMap &GetChildren() { return m_children[m_foreChildren]; }
    virtual ChildMap &GetBackChildren() { return m_children[m_backChildren]; }
    // The back page, or the fore page while there is none; makes nothing.
    virtual std::shared_ptr<IDisplayObject> PeekBackProperties();
    // The back page, cloned from the fore page on first use; the same object until the next commit.
    virtual std::shared_ptr<IDisplayObject> GetBackProperties();
    // Enters (or, with an empty node, erases) the child at a dotted path in the back maps. Missing
    // intermediate names become new groups of this node's class, unless node is empty; a path through a
    // node that is not a group changes nothing. A path that does not fit (PathFits) changes nothing either: it
    // is logged and false is returned.
    virtual bool SetChild(const std::string &path, const std::shared_ptr<CLayerSet> &node);
    // The prepared state of the whole subtree becomes the shown one.
    virtual void CommitBack();
    // Children in descending name order (the topmost first); the back maps during a back pass.
    virtual void UpdateChildren(const CMatrix2D &world, float alpha);
    // Children in ascending name order, later names over earlier ones.
    virtual void DrawChildren(const CMatrix2D &world, float alpha);
    virtual void CollectChildBounds(CBoundsSink &out, const CMatrix2D &world);

    // IDisplayObject: getters and passes go to the fore page; setters to the fore and the back page.
    int GetX() const override { return ForePage().GetX(); }
    int GetY() const override { return ForePage().GetY(); }
    int GetRight() const override { return ForePage().GetRight(); }
    int GetBottom() const override { return ForePage().GetBottom(); }
    int GetWidth() const override { return ForePage().GetWidth(); }
    int GetHeight() const override { return ForePage().GetHeight(); }
    // A new group; with copyProperties it shares this node's pages and children.
    IDisplayObject *Clone(bool copyProperties) const override;
    void Update(const CMatrix2D &parent, float parentAlpha) override;
    void Draw(const CMatrix2D &parent, float parentAlpha) override;
    int GetAlpha() const override { return ForePage().GetAlpha(); }
    int GetAnchorX() const override { return ForePage().GetAnchorX(); }
    int GetAnchorY() const override { return ForePage().GetAnchorY(); }
    int GetXScale() const override { return ForePage().GetXScale(); }
    int GetYScale() const override { return ForePage().GetYScale(); }
    int GetRotate() const override { return ForePage().GetRotate(); }
    bool GetReverseX() const override { return ForePage().GetReverseX(); }
    bool GetReverseY() const override { return ForePage().GetReverseY(); }
    const CRect &GetClip() const override { return ForePage().GetClip(); }
    LAYER_MODE GetLayerMode() const override { return ForePage().GetLayerMode(); }
    bool GetVisible() const override { return ForePage().GetVisible(); }
    int GetDirtyFlags() const override { return ForePage().GetDirtyFlags(); }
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

    bool HasBackPage() const { return m_forePage != m_backPage; }
    bool HasBackChildren() const { return m_foreChildren != m_backChildren; }

protected:
    // Takes every member of other: the pages and children are then shared, except that a group gets
    // property holders of its own (copies with the same properties), so that it runs its own maps and
    // never reaches through a holder into a node that may die before it.
    void CopyFrom(const CLayerSet &other);

    IDisplayObject &ForePage() const { return *m_pages[m_forePage]; }
    const std::shared_ptr<IDisplayObject> &GetPage(int index) const { return m_pages[index]; }
    const std::shared_ptr<ILayer> &GetPageLayer(int index) const { return m_pageLayers[index]; }
    int GetForePageIndex() const { return m_forePage; }
    int GetBackPageIndex() const { return m_backPage; }

private:
    template <typename F> void ForEachPage(F apply);
    template <typename F> void ForEachPageLayer(F apply);
    void MakeBackChildren();

    KIND m_kind = GROUP;
    // A page slot is never empty while it is in use: display nodes made without an object hold a plain one.
    std::shared_ptr<IDisplayObject> m_pages[2];
    std::shared_ptr<ILayer> m_pageLayers[2];
    ChildMap m_children[2];
    int m_forePage = 0;
    int m_backPage = 0;
    int m_foreChildren = 0;
    int m_backChildren = 0;
    bool m_inBackPass = false;
    // The children of the running update pass, held so that an event handler that changes or commits the
    // tree during the pass cannot pull a map out from under it. Kept to reuse its storage.
    std::vector<std::shared_ptr<CLayerSet>> m_updateOrder;
};

} // namespace tavmere
