// The layer tags: image layers of the layer tree made, edited, animated and deleted, their display properties,
// dragging, tweens of a layer's (or the picture's, or a message layer's) properties alone or in chains, showing the
// prepared picture by a flip or a transition, screenshots, the slider control and deleting UI objects. They see the
// engine through ILayerTagContext.
#pragma once

#include "engine/TagFamily.h"
#include "tags/ILayerTagContext.h"

#include <memory>
#include <string>
#include <vector>

namespace tavmere
{

struct CEngineServices;
class CScriptBlock;
class CTavmereLayer;
class IDisplayObject;

// A handler object lives for one tag: the state is the stage's, the save's records and the context's tweens.
class CLayerTags
{
public:
    explicit CLayerTags(ILayerTagContext &context) : m_context(context) {}

    // The family's rows of the tag vocabulary, and its context on a running engine (CLayerTagContext.cpp, beside it).
    static const std::vector<CTagFamilyRow> &GetRows();
    static std::unique_ptr<CTagFamilyContext> NewContext(const CEngineServices &services);

    // Making and deleting layers, UI objects, the flip (TagLayer.cpp).
    void TagLyc(CScriptBlock &block, bool replay);
    void TagLydel(CScriptBlock &block, bool replay);
    void TagUidel(CScriptBlock &block, bool replay);
    void TagFlip(CScriptBlock &block, bool replay);
    // Properties and dragging (TagLyprop.cpp), pixel edits (TagLyedit.cpp), frame animations (TagAnime.cpp).
    void TagLyprop(CScriptBlock &block, bool replay);
    void TagLydrag(CScriptBlock &block, bool replay);
    void TagLyedit(CScriptBlock &block, bool replay);
    void TagAnime(CScriptBlock &block, bool replay);
    // Tweens and their chains (TagLytween.cpp).
    void TagLytween(CScriptBlock &block, bool replay);
    void TagLytweendel(CScriptBlock &block, bool replay);
    void TagTweenset(CScriptBlock &block, bool replay);
    void TagEndTweenset(CScriptBlock &block, bool replay);
    // Transitions (TagTrans.cpp), screenshots (TagScreenshot.cpp), the slider (TagSlider.cpp).
    void TagTrans(CScriptBlock &block, bool replay);
    void TagTakess(CScriptBlock &block, bool replay);
    void TagSavess(CScriptBlock &block, bool replay);
    void TagSlider(CScriptBlock &block, bool replay);

private:
    // What a layer tween writes to: a node of the layer tree (or the root for "!"), or a message layer ("~name").
    struct CTweenTarget
    {
        std::shared_ptr<CTavmereLayer> node;
        std::shared_ptr<IDisplayObject> object;
        bool isMessageLayer = false;
        std::string messageLayer;
    };
    // False when the id names nothing (or the game has no picture).
    bool FindTweenTarget(const std::string &id, CTweenTarget &target);
    // The stage, when the game has one with a renderer; else null.
    CStage *RenderingStage() const;

    ILayerTagContext &m_context;
};

} // namespace tavmere
