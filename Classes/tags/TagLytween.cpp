// Layer tweens: one display property of a layer node, of the whole stage or of a message layer animated over
// time, alone or in a chain ("tweenset" ... "/tweenset") that plays its tweens one after another. A tween writes
// the shown and the prepared page at once, so it needs no flip. A restored game does not replay a finished tween:
// it gets a "lyprop" record of the end value instead; endless and deleting tweens are recorded as they are.
#include "tags/CLayerTags.h"

#include "engine/CLayerRecords.h"
#include "engine/CLayerTweens.h"
#include "engine/CStage.h"
#include "engine/CTavmereNames.h"
#include "engine/TweenTargets.h"
#include "foundation/CTweenQueue.h"
#include "foundation/EaseNames.h"
#include "foundation/ITween.h"
#include "foundation/StringUtil.h"
#include "foundation/TTween.h"
#include "foundation/TweenRegistry.h"
#include "graphics/CTavmereLayer.h"
#include "graphics/IDisplayObject.h"
#include "graphics/LayerProperties.h"
#include "tags/LayerTags.h"
#include "text/CLinkableTextLayer.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace tavmere
{

namespace
{

// A tween the scenario waits for: when it is cancelled (its layer deleted) rather than finished, the wait is
// released all the same, so that the game cannot stand still for ever.
class CWaitedTween : public ITween
{
public:
    CWaitedTween(std::unique_ptr<TTween<int>> tween, std::function<void()> release)
        : m_tween(std::move(tween)), m_release(std::move(release))
    {}
    bool Update(unsigned int now) override { return m_tween->Update(now); }
    void Finish() override { m_tween->Finish(); }
    void Cancel() override
    {
        m_tween->Cancel();
        std::function<void()> release;
        release.swap(m_release);
        if (release)
        {
            release();
        }
    }

private:
    std::unique_ptr<TTween<int>> m_tween;
    std::function<void()> m_release;
};

// Which count a tween was given; the record of its end value depends on it.
struct CCounts
{
    int repeat = 0;
    int roundTrip = 0;
};

} // namespace

bool CLayerTags::FindTweenTarget(const std::string &id, CTweenTarget &target)
{
    target = CTweenTarget();
    CStage *const stage = RenderingStage();
    if (stage == nullptr)
    {
        return false;
    }
    const std::shared_ptr<CTavmereLayer> &root = stage->GetRootLayerSet();
    if (std::shared_ptr<CLayerSet> child = root->GetChild(id))
    {
        target.node = std::dynamic_pointer_cast<CTavmereLayer>(child);
        target.object = child;
        return true;
    }
    if (id == "!")
    {
        target.node = root;
        target.object = root;
        return true;
    }
    if (!id.empty() && id[0] == '~')
    {
        auto found = stage->GetMessageLayers().find(id.substr(1));
        if (found != stage->GetMessageLayers().end() && found->second.layer)
        {
            target.isMessageLayer = true;
            target.messageLayer = found->first;
            target.object = found->second.layer;
            return true;
        }
    }
    return false;
}

void CLayerTags::TagLytween(CScriptBlock &block, bool replay)
{
    const std::string &id = block.GetAttribute("id");
    ITagMistakes &mistakes = m_context.GetMistakes();
    CTweenTarget target;
    if (!FindTweenTarget(id, target))
    {
        m_context.LogAt(WARNING, mistakes.TagPlaceOf(block, {{"id", id}}), mistakes.GameText(MSG_LAYER_NOT_FOUND));
        return;
    }
    CLayerTweens &tweens = m_context.GetTweens();
    const std::string &param = block.GetAttribute("param");
    const TTween<int>::Setter setter = WeakPropertySetter(target.object, param);
    if (!setter)
    {
        return;
    }
    const int ease = EaseFromName(block.GetAttribute("ease"), EASE_UNKNOWN_LAYER_TWEEN);
    int from = DecimalToInt(block.GetAttribute("from"));
    int to = DecimalToInt(block.GetAttribute("to"));
    const int delay = DecimalToInt(block.GetAttribute("delay"));
    const int duration = block.HasAttribute("time")   ? DecimalToInt(block.GetAttribute("time"))
                         : block.HasAttribute("msec") ? DecimalToInt(block.GetAttribute("msec"))
                                                      : 0;
    if (param == "xscale" || param == "yscale")
    {
        from = PercentToFixed(from);
        to = PercentToFixed(to);
    }
    if (tweens.GetChain() == nullptr)
    {
        setter(from);
    }
    auto tween = std::make_unique<TTween<int>>(setter, from, to, duration, delay);
    if (ease != EASE_TYPE::NONE)
    {
        tween->SetEaseType(ease);
    }
    CCounts counts;
    if (block.HasAttribute("loop"))
    {
        counts.repeat = DecimalToInt(block.GetAttribute("loop"));
        tween->SetRepeatCount(counts.repeat);
    }
    else if (block.HasAttribute("repeat"))
    {
        counts.repeat = DecimalToInt(block.GetAttribute("repeat"));
        tween->SetRepeatCount(counts.repeat);
    }
    else if (block.HasAttribute("yoyo"))
    {
        counts.roundTrip = DecimalToInt(block.GetAttribute("yoyo"));
        tween->SetRoundTripCount(counts.roundTrip);
    }

    // A tween that runs an odd number of round trips ends where it began.
    const bool endless = counts.repeat < 0 || counts.roundTrip < 0;
    const bool endsAtStart = counts.repeat == 0 && counts.roundTrip % 2 != 0;
    // Hiding and the backlog fade a layer out and back in to its resting alpha: an alpha tween that ends moves that
    // rest to where it left the layer, so that a figure faded in comes back. An endless tween leaves it alone.
    std::function<void()> settle;
    if (param == "alpha" && target.node && !endless)
    {
        const std::weak_ptr<CTavmereLayer> node = target.node;
        const int end = endsAtStart ? from : to;
        settle = [node, end]() {
            if (const std::shared_ptr<CTavmereLayer> layer = node.lock())
            {
                layer->SetRestoreAlpha(end);
            }
        };
    }
    const bool sync = block.IsFlagOn("sync");
    const bool deletes = block.IsFlagOn("delete");
    // What the tween's end does besides settling the alpha: ends the wait, deletes the layer or runs the event.
    std::function<void()> then;
    if (sync)
    {
        // In an open chain the wait begins at "/tweenset", which fills the token in.
        auto token = std::make_shared<uint32_t>(0);
        if (tweens.GetChain() != nullptr)
        {
            tweens.GetChainWait() = token;
        }
        else
        {
            *token = m_context.BeginCallbackWait(CCaret::WAIT_KIND::TWEEN, CCaret::STATUS::WAIT, id);
        }
        ILayerTagContext &context = m_context;
        then = context.GuardedCallback([&context, token]() { context.EndCallbackWait(*token); });
    }
    else if (deletes)
    {
        const CScriptBlock copy = block;
        ILayerTagContext &context = m_context;
        then = context.GuardedCallback([&context, copy, replay]() {
            CScriptBlock deletion = copy;
            CLayerTags(context).TagLydel(deletion, replay);
        });
    }
    else if (block.HasAttribute("file") || block.HasAttribute("label") || block.HasAttribute("handler"))
    {
        const CScriptBlock copy = block;
        ILayerTagContext &context = m_context;
        then = context.GuardedCallback([&context, copy]() { context.RunLayerEvent(copy); });
    }
    if (settle && then)
    {
        tween->SetOnComplete([settle, then]() {
            settle();
            then();
        });
    }
    else
    {
        tween->SetOnComplete(settle ? settle : then);
    }
    ITween *registered = nullptr;
    if (sync)
    {
        registered = new CWaitedTween(std::move(tween), then);
    }
    else
    {
        registered = tween.release();
    }

    if (tweens.GetChain() != nullptr)
    {
        tweens.GetChain()->Add(registered);
        tweens.GetChainLayers().insert(id);
    }
    else
    {
        const int handle = TweenRegistryAdd(registered);
        if (target.node)
        {
            target.node->AddTween(handle);
        }
        else if (target.isMessageLayer)
        {
            m_context.GetStage()->GetTweenGroups()[target.messageLayer].insert(handle);
        }
    }

    if (replay)
    {
        return;
    }
    if (endless || deletes)
    {
        // Such a tween has no end value to record; a scenario starting them in a loop drops the oldest.
        if (AppendLayerRecord(m_context.GetLayerRecords().GetLists(), block))
        {
            m_context.LogAt(TRACE, mistakes.TagPlaceOf(block, {{"id", id}}),
                            "the oldest tween record of the layer was dropped");
        }
        return;
    }
    // The end value in the tag's own units.
    CScriptBlock end("lyprop", block.GetLine());
    end.SetAttribute("id", id);
    end.SetAttribute(param, block.GetAttribute(endsAtStart ? "from" : "to"));
    m_context.GetLayerRecords().Add(end, true);
}

void CLayerTags::TagLytweendel(CScriptBlock &block, bool replay)
{
    const std::string &id = block.GetAttribute("id");
    const std::shared_ptr<CStage> &stage = m_context.GetStage();
    CTweenTarget target;
    if (FindTweenTarget(id, target) && target.node)
    {
        target.node->FinishTweens();
    }
    else if (stage && !id.empty() && id[0] == '~')
    {
        auto group = stage->GetTweenGroups().find(id.substr(1));
        if (group != stage->GetTweenGroups().end())
        {
            // Finished handles leave the registry, so finishing them again does nothing; a callback may add new
            // tweens to the group meanwhile.
            const std::set<int> handles = group->second;
            for (int handle : handles)
            {
                TweenRegistryFinish(handle);
            }
        }
    }
    CLayerRecords &layerRecords = m_context.GetLayerRecords();
    if (!replay && layerRecords.GetLists().count(id) != 0)
    {
        layerRecords.Remove(id, "lytween", true);
    }
}

void CLayerTags::TagTweenset(CScriptBlock & /*block*/, bool /*replay*/)
{
    m_context.GetTweens().OpenChain();
}

void CLayerTags::TagEndTweenset(CScriptBlock & /*block*/, bool /*replay*/)
{
    CLayerTweens &tweens = m_context.GetTweens();
    CTweenQueue *const chain = tweens.ReleaseChain();
    if (chain == nullptr)
    {
        return;
    }
    const int handle = TweenRegistryAdd(chain);
    for (const std::string &id : tweens.GetChainLayers())
    {
        CTweenTarget target;
        if (!FindTweenTarget(id, target))
        {
            continue;
        }
        if (target.node)
        {
            target.node->AddTween(handle);
        }
        else if (target.isMessageLayer)
        {
            m_context.GetStage()->GetTweenGroups()[target.messageLayer].insert(handle);
        }
    }
    tweens.GetChainLayers().clear();
    // A synced tween of the chain: the scenario waits for it from here on.
    std::shared_ptr<uint32_t> &wait = tweens.GetChainWait();
    if (wait)
    {
        *wait = m_context.BeginCallbackWait(CCaret::WAIT_KIND::TWEEN, CCaret::STATUS::WAIT);
        wait.reset();
    }
}

} // namespace tavmere
