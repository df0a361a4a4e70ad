// Screen transitions: the picture prepared in the back state of the layer tree is shown by a cut, a cross-fade or
// a rule transition whose greyscale rule image decides which part of the screen turns first. The stage holds the
// transition machinery; this starts it, keeps its tween's handle for the frame (which may cut it short) and puts
// the scenario into the wait that the tween's end releases. Not recorded: a restored game starts afresh.
#include "engine/CTavmere.h"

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

void CTavmere::TagTrans(CScriptBlock &block, bool /*replay*/)
{
    const std::string &type = block.GetAttribute("type");
    if (type == "0")
    {
        // The new picture stands for at least one frame before the scenario goes on.
        FlipStage();
        SetStatus(STATUS::WAIT);
        SetWaitDeadline(0);
        return;
    }
    if (type != "1" && type != "2")
    {
        // Any other type does nothing; a word written for it ("fade") is told to the author.
        if (!type.empty() && DecimalToInt(type) == 0)
        {
            WarnOfNotANumber(block, "type", type, false);
        }
        return;
    }
    const int duration = DecimalToInt(block.GetAttribute("time"));
    TTween<int> *tween = nullptr;
    if (type == "1")
    {
        StartTransitionLayer();
        tween = new TTween<int>([this](int alpha) { SetTransitionAlpha(alpha); }, 0, 255, duration, 0);
        SetTransitionAlpha(0);
    }
    else
    {
        auto rule = std::make_shared<CSurface>();
        if (!m_stage || !m_stage->HasRenderer() ||
            m_stage->GetImageLoaders()->LoadFile(rule, block.GetAttribute("rule")))
        {
            const std::string refusal =
                m_stage && m_stage->HasRenderer() ? m_stage->GetImageLoaders()->GetRefusal() : std::string();
            LogAt(ERROR, PlaceOf(block), "%s%s", GameText(MSG_RULE_NOT_LOADED).c_str(),
                  refusal.empty() ? "" : (" (" + refusal + ")").c_str());
            return;
        }
        if (rule->GetPixelBits() != ISurface::BITS_8)
        {
            LogAt(ERROR, PlaceOf(block), "%s", GameText(MSG_RULE_NOT_GREY).c_str());
            return;
        }
        CStage &stage = *m_stage;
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
        std::weak_ptr<CStage> weakStage = m_stage;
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
    const bool cuttable = input == "0" ? false : input == "2" ? IsSkipping() : true;
    const uint32_t token = BeginCallbackWait(WAIT_KIND::TRANSITION, cuttable ? STATUS::TRANSITION : STATUS::WAIT);
    // The end always shows the prepared picture; it resumes the scenario only from the wait it was started for.
    tween->SetOnComplete(GuardedCallback([this, token]() {
        FlipStage();
        EndCallbackWait(token);
    }));
    m_transitionTween = TweenRegistryAdd(tween);
}

} // namespace tavmere
