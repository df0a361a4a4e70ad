// Layer tweens: one display property of a layer node, of the whole stage or of a message layer animated over
// time, alone or in a chain ("tweenset" ... "/tweenset") that plays its tweens one after another. A tween writes
// the shown and the prepared page at once, so it needs no flip. A restored game does not replay a finished tween:
// it gets a "lyprop" record of the end value instead; endless and deleting tweens are recorded as they are.
#include "engine/CTavmere.h"

#include "engine/CSaveData.h"
#include "engine/CStage.h"
#include "engine/TweenTargets.h"
#include "foundation/CTweenQueue.h"
#include "foundation/EaseNames.h"
#include "foundation/ITween.h"
#include "foundation/StringUtil.h"
#include "foundation/TTween.h"
#include "foundation/TweenRegistry.h"
#include "graphics/CTavmereLayer.h"
#include "graphics/IDisplayObject.h"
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

bool CTavmere::FindTweenTarget(const std::string &id, CTweenTarget &target)
{
    target = CTweenTarget();
    if (!m_stage || !m_stage->HasRenderer())
    {
        return false;
    }
    const std::shared_ptr<CTavmereLayer> &root = m_stage->GetRootLayerSet();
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
        auto found = m_stage->GetMessageLayers().find(id.substr(1));
        if (found != m_stage->GetMessageLayers().end() && found->second.layer)
        {
            target.isMessageLayer = true;
            target.messageLayer = found->first;
            target.object = found->second.layer;
            return true;
        }
    }
    return false;
}

void CTavmere::TagLytween(CScriptBlock &block, bool replay)
{
    const std::string &id = block.GetAttribute("id");
    CTweenTarget target;
    if (!FindTweenTarget(id, target))
    {
        LogAt(WARNING, TagPlaceOf(block, {{"id", id}}), "%s", GameText(MSG_LAYER_NOT_FOUND).c_str());
        return;
    }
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
    if (m_tweenSet == nullptr)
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
        if (m_tweenSet != nullptr)
        {
            m_tweenSetWait = token;
        }
        else
        {
            *token = BeginCallbackWait(WAIT_KIND::TWEEN, STATUS::WAIT, id);
        }
        then = GuardedCallback([this, token]() { EndCallbackWait(*token); });
    }
    else if (deletes)
    {
        const CScriptBlock copy = block;
        then = GuardedCallback([this, copy, replay]() {
            CScriptBlock deletion = copy;
            TagLydel(deletion, replay);
        });
    }
    else if (block.HasAttribute("file") || block.HasAttribute("label") || block.HasAttribute("handler"))
    {
        const CScriptBlock copy = block;
        then = GuardedCallback([this, copy]() { OnLayerEvent(ILayer::EVENT_TYPE::CLICK, true, copy); });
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

    if (m_tweenSet != nullptr)
    {
        m_tweenSet->Add(registered);
        m_tweenSetLayers.insert(id);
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
            m_stage->GetTweenGroups()[target.messageLayer].insert(handle);
        }
    }

    if (replay)
    {
        return;
    }
    if (endless || deletes)
    {
        // Such a tween has no end value to record; a scenario starting them in a loop drops the oldest.
        if (AppendLayerRecord(m_saveData->GetLayerRecords(), block))
        {
            LogAt(TRACE, TagPlaceOf(block, {{"id", id}}), "the oldest tween record of the layer was dropped");
        }
        return;
    }
    // The end value in the tag's own units.
    CScriptBlock end("lyprop", block.GetLine());
    end.SetAttribute("id", id);
    end.SetAttribute(param, block.GetAttribute(endsAtStart ? "from" : "to"));
    m_saveData->AddLayerRecord(end, true);
}

void CTavmere::TagLytweendel(CScriptBlock &block, bool replay)
{
    const std::string &id = block.GetAttribute("id");
    CTweenTarget target;
    if (FindTweenTarget(id, target) && target.node)
    {
        target.node->FinishTweens();
    }
    else if (m_stage && !id.empty() && id[0] == '~')
    {
        auto group = m_stage->GetTweenGroups().find(id.substr(1));
        if (group != m_stage->GetTweenGroups().end())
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
    if (!replay && m_saveData->GetLayerRecords().count(id) != 0)
    {
        m_saveData->RemoveLayerRecords(id, "lytween", true);
    }
}

void CTavmere::TagTweenset(CScriptBlock & /*block*/, bool /*replay*/)
{
    if (m_tweenSet == nullptr)
    {
        m_tweenSet = new CTweenQueue();
        m_tweenSetWait.reset();
    }
}

void CTavmere::TagEndTweenset(CScriptBlock & /*block*/, bool /*replay*/)
{
    if (m_tweenSet == nullptr)
    {
        return;
    }
    const int handle = TweenRegistryAdd(m_tweenSet);
    m_tweenSet = nullptr;
    for (const std::string &id : m_tweenSetLayers)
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
            m_stage->GetTweenGroups()[target.messageLayer].insert(handle);
        }
    }
    m_tweenSetLayers.clear();
    // A synced tween of the chain: the scenario waits for it from here on.
    if (m_tweenSetWait)
    {
        *m_tweenSetWait = BeginCallbackWait(WAIT_KIND::TWEEN, STATUS::WAIT);
        m_tweenSetWait.reset();
    }
}

} // namespace tavmere
