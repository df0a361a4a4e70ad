// The text layer the engine makes for its message layers and the backlog view: runs of printed text can be made
// clickable. Pointing at a link makes all its characters glow; clicking one disables every link of the layer and
// calls the link's callback once the layer's update pass is over.
#pragma once

#include "text/CTextLayer.h"

#include <functional>
#include <memory>
#include <vector>

namespace tavmere
{

class ISurfaceFactory;

class CLinkableTextLayer : public CTextLayer
{
public:
    // A character that, printed while a link is open, carries an invisible highlight layer over its cell.
    class CLinkableOneChar : public COneChar
    {
    public:
        CLinkableOneChar(CLinkableTextLayer *layer, uint16_t code, bool isRuby);
        CLinkableOneChar() = default;
        ~CLinkableOneChar() override;

        // A copy has no highlight layer: it belongs to no link.
        IDisplayObject *Clone(bool copyProperties) const override;
        void OnUpdate(const CMatrix2D &world, float alpha, int dirtyFlags) override;
        void OnDraw(const CMatrix2D &world, float alpha, int dirtyFlags) override;

        virtual void EnableEvents();
        virtual void DisableEvents();
        // The glow pulses from 0 to 128 and back, forever, until StopHover.
        virtual void StartHover();
        // The glow returns to 0 once and stops there.
        virtual void StopHover();
        virtual void OnClick() { m_clicked = true; }
        virtual void OnRollOver() { m_hover = true; }
        virtual void OnRollOut() { m_hover = false; }

        bool IsClicked() const { return m_clicked; }
        void ClearClicked() { m_clicked = false; }
        bool IsHover() const { return m_hover; }
        const std::shared_ptr<ILayer> &GetHoverLayer() const { return m_hoverLayer; }
        int GetHoverTween() const { return m_hoverTween; }

    private:
        bool m_clicked = false;
        bool m_hover = false;
        std::shared_ptr<ILayer> m_hoverLayer;
        int m_hoverTween = 0;
    };

    // One clickable run of characters; the characters belong to their blocks, not to the link.
    class COneLink
    {
    public:
        COneLink(CLinkableTextLayer *owner, std::function<void()> callback);
        virtual ~COneLink() = default;
        COneLink(const COneLink &) = delete;
        COneLink &operator=(const COneLink &) = delete;

        // Once per frame: starts or stops the glow as the pointer comes and goes. True when one of its characters
        // was clicked: every link of the owner is then disabled, and the owner calls the callback after it has
        // walked all its links.
        virtual bool Update();

        void AddChar(CLinkableOneChar *c) { m_chars.push_back(c); }
        const std::vector<CLinkableOneChar *> &GetChars() const { return m_chars; }
        const std::function<void()> &GetCallback() const { return m_callback; }
        bool IsHovered() const { return m_hovered; }

    private:
        std::vector<CLinkableOneChar *> m_chars;
        CLinkableTextLayer *m_owner;
        std::function<void()> m_callback;
        bool m_hovered = false;
    };

    CLinkableTextLayer(std::shared_ptr<CFontRenderer> fontRenderer, std::shared_ptr<ILayerFactory> layerFactory,
                       std::shared_ptr<ISurfaceFactory> surfaceFactory);
    ~CLinkableTextLayer() override;

    IDisplayObject *Clone(bool copyProperties) const override;
    void OnUpdate(const CMatrix2D &world, float alpha, int dirtyFlags) override;
    // Characters of a block placed while a link is open join it (base characters first, then ruby).
    bool AddBlock(std::unique_ptr<COneBlock> block) override;
    void ClearWithTweens(const std::vector<CTweenInfo> &infos) override;
    void Clear() override;
    std::unique_ptr<COneChar> CreateChar(uint16_t code, bool isRuby) override;
    // A layout ends an open link: text printed after it joins no link.
    void Layout() override;

    // Kept for the owner; the layer itself does not read it.
    virtual bool IsLinkable() const { return m_linkable; }
    virtual void SetLinkable(bool linkable) { m_linkable = linkable; }
    // Ends an open link and opens a new one: blocks printed from now on belong to it.
    virtual void BeginLink(std::function<void()> callback);
    virtual void EndLink() { m_linkOpen = false; }
    virtual void EnableLinks();
    virtual void DisableLinks();

    const std::vector<std::shared_ptr<COneLink>> &GetLinks() const { return m_links; }
    bool IsLinkOpen() const { return m_linkOpen; }
    const std::shared_ptr<ISurfaceFactory> &GetSurfaceFactory() const { return m_surfaceFactory; }

protected:
    CLinkableTextLayer() = default;

private:
    std::shared_ptr<ISurfaceFactory> m_surfaceFactory;
    bool m_linkable = true;
    std::vector<std::shared_ptr<COneLink>> m_links;
    bool m_linkOpen = false;
};

} // namespace tavmere
