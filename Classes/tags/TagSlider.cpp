// The slider control of the scenario: a track and a knob drawn above the layer tree, bound to an integer script
// variable that it starts from (an effect's gain never set, from full) and writes every new value back into.
// Sliders are not part of a saved game: the boot removes them and the scenario makes them again where it needs
// them.
#include "tags/CLayerTags.h"

#include "engine/CStage.h"
#include "engine/EngineMessages.h"
#include "foundation/StringUtil.h"
#include "graphics/CUISlider.h"
#include "script/CTavmereVariables.h"

#include <memory>
#include <string>

namespace tavmere
{

namespace
{

const std::string SEGAIN_PREFIX = "s.segain.";
const int FULL_GAIN = 1000;

} // namespace

void CLayerTags::TagSlider(CScriptBlock &block, bool /*replay*/)
{
    CStage *const stage = RenderingStage();
    if (stage == nullptr)
    {
        return;
    }
    auto slider =
        std::make_unique<CUISlider>(stage->GetLayerFactory(), stage->GetSurfaceFactory(), stage->GetImageLoaders());
    CUISlider::Parameters parameters;
    parameters["x"] = DecimalToInt(block.GetAttribute("x"));
    parameters["y"] = DecimalToInt(block.GetAttribute("y"));
    for (const char *key : {"width", "height"})
    {
        if (block.HasAttribute(key))
        {
            parameters[key] = DecimalToInt(block.GetAttribute(key));
        }
    }
    parameters["background_path"] = block.GetAttribute("background_path");
    parameters["controller_path"] = block.GetAttribute("controller_path");
    parameters["var_min"] = DecimalToInt(block.GetAttribute("var_min"));
    parameters["var_max"] = DecimalToInt(block.GetAttribute("var_max"));
    const std::string variable = block.GetAttribute("var_name");
    // The variable store, not the engine: the slider may be dropped after the store it writes to.
    std::shared_ptr<CTavmereVariables> variables = m_context.GetVariableStore();
    // An effect's gain that was never set counts as full: its knob starts there, not at the silent end.
    const bool unsetGain =
        variable.compare(0, SEGAIN_PREFIX.size(), SEGAIN_PREFIX) == 0 && variables->Find(variable) == nullptr;
    parameters["var_now"] = unsetGain ? FULL_GAIN : variables->GetInt(variable);
    parameters["onslide"] =
        CUISlider::SlideHandler([variables, variable](int value) { variables->SetInt(variable, value); });
    if (slider->Setup(parameters))
    {
        ITagMistakes &mistakes = m_context.GetMistakes();
        const std::string &key = slider->GetRefusedKey();
        if (!slider->GetRefusal().empty())
        {
            mistakes.ReportError(
                mistakes.TagPlaceOf(block, {{key.c_str(), ShortenedForLine(block.GetAttribute(key), SHOWN_NAME_CHARS,
                                                                           mistakes.GetCharset())}}),
                slider->GetRefusal());
            return;
        }
        mistakes.ReportError(mistakes.TagPlaceOf(block), mistakes.GameText(MSG_MISSING_PARAMETERS));
        return;
    }
    stage->GetUIObjects()[block.GetAttribute("id")] = std::move(slider);
}

} // namespace tavmere
