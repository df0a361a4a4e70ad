// Screen transitions: the picture prepared in the back state of the layer tree is shown by a cut, a cross-fade or
// a rule transition whose greyscale rule image decides which part of the screen turns first. The stage holds the
// transition machinery; this starts it, keeps its tween's handle for the frame (which may cut it short) and puts
// the scenario into the wait that the tween's end releases. Not recorded: a restored game starts afresh.
#include "tags/CLayerTags.h"

#include "engine/CLayerTweens.h"
#include "engine/CStage.h"
#include "foundation/StringUtil.h"
#include "foundation/TTween.h"
#include "foundation/TweenRegistry.h"
#include "foundation/WrappingInt.h"
#include "graphics/BlendKernels.h"
#include "graphics/CImageLoaders.h"
#include "graphics/CSurface.h"

#include <memory>
#include <string>

namespace tavmere
{

namespace
{

const char *const MSG_RULE_NOT_LOADED = "エクスターナルトランジション用のルール画像が読み込めません。";
const char *const MSG_RULE_NOT_GREY =
    "エクスターナルトランジション用のルール画像のフォーマットがグレースケールではありません。";

} // namespace

void CLayerTags::TagTrans(CScriptBlock &block, bool /*replay*/)
{
    ILayerTagContext &context = m_context;
    const std::string &type = block.GetAttribute("type");
    if (type == "0")
    {
        // The new picture stands for at least one frame before the scenario goes on.
        context.FlipStage();
        context.WaitOneFrame();
        return;
    }
    if (type != "1" && type != "2")
    {
        // Any other type does nothing; a word written for it ("fade") is told to the author.
        if (!type.empty() && DecimalToInt(type) == 0)
        {
            context.WarnOfNotANumber(block, "type", type);
        }
        return;
    }
    const int duration = DecimalToInt(block.GetAttribute("time"));
    TTween<int> *tween = nullptr;
    if (type == "1")
    {
        context.StartTransitionLayer();
        tween = new TTween<int>([&context](int alpha) { context.SetTransitionAlpha(alpha); }, 0, 255, duration, 0);
        context.SetTransitionAlpha(0);
    }
    else
    {
        // The lines name the place alone, not the tag.
        ITagMistakes &mistakes = context.GetMistakes();
        const auto place = [&mistakes, &block]() { return mistakes.TagPlaceOf(block).WithTag(std::string()); };
        CStage *const rendering = RenderingStage();
        auto rule = std::make_shared<CSurface>();
        if (rendering == nullptr || rendering->GetImageLoaders()->LoadFile(rule, block.GetAttribute("rule")))
        {
            const std::string refusal =
                rendering != nullptr ? rendering->GetImageLoaders()->GetRefusal() : std::string();
            mistakes.ReportError(place(), mistakes.GameText(MSG_RULE_NOT_LOADED) +
                                              (refusal.empty() ? "" : " (" + refusal + ")"));
            return;
        }
        if (rule->GetPixelBits() != ISurface::BITS_8)
        {
            mistakes.ReportError(place(), mistakes.GameText(MSG_RULE_NOT_GREY));
            return;
        }
        CStage &stage = *rendering;
        if (rule->GetWidth() == stage.GetScreenWidth() && rule->GetHeight() == stage.GetScreenHeight())
        {
            stage.SetRuleSurface(rule);
        }
        else
        {
            // A smaller (or larger) image repeats across the screen from its top-left corner.
            TileSurface(*stage.GetRuleSurface(), *rule);
        }
        const int vagueness = DecimalToInt(block.GetAttribute("vague"));
        stage.SetTransitionState(CStage::TRANSITION_RULE);
        stage.SetTransitionVagueness(vagueness);
        const int from = WrapSub(0, vagueness);
        stage.SetTransitionValue(from);
        // The stage may go before a tween that the registry still holds.
        std::weak_ptr<CStage> weakStage = context.GetStage();
        const int to = WrapAdd(vagueness, 255);
        tween = new TTween<int>(
            [weakStage](int value) {
                if (std::shared_ptr<CStage> shown = weakStage.lock())
                {
                    shown->SetTransitionValue(value);
                }
            },
            from, to, duration, 0);
    }
    // input=0 cannot be cut short; input=2 only while the engine skips as the tag runs.
    const std::string &input = block.GetAttribute("input");
    const bool cuttable = input == "0" ? false : input == "2" ? context.IsSkipping() : true;
    const uint32_t token = context.BeginCallbackWait(CCaret::WAIT_KIND::TRANSITION,
                                                     cuttable ? CCaret::STATUS::TRANSITION : CCaret::STATUS::WAIT);
    // The end always shows the prepared picture; it resumes the scenario only from the wait it was started for.
    tween->SetOnComplete(context.GuardedCallback([&context, token]() {
        context.FlipStage();
        context.EndCallbackWait(token);
    }));
    context.GetTweens().SetTransitionTween(TweenRegistryAdd(tween));
}

} // namespace tavmere
