// The layer tags' rows of the tag vocabulary.
#include "tags/CLayerTags.h"

#include "engine/CStage.h"

namespace tavmere
{

namespace
{

// A row's handler: a handler object on the family's context for the one tag.
template <void (CLayerTags::*handler)(CScriptBlock &, bool)>
constexpr auto Run = &RunFamilyTag<CLayerTags, ILayerTagContext, handler>;

} // namespace

// Built once on the first call and shared by every later call. Each row gives its tag names, the
// handler's name, the handler and a parameter list. "lydel" and "animedel" share one handler, and
// "/tweenset" has its own row.
const std::vector<CTagFamilyRow> &CLayerTags::GetRows()
{
    static const std::vector<CTagFamilyRow> rows = {
        {{"uidel"}, "TagUidel", Run<&CLayerTags::TagUidel>, "id"},
        {{"lyc"}, "TagLyc", Run<&CLayerTags::TagLyc>, "id file mask width height color useclickablethreshold"},
        {{"lydel", "animedel"}, "TagLydel", Run<&CLayerTags::TagLydel>, "id"},
        {{"lyprop"}, "TagLyprop", Run<&CLayerTags::TagLyprop>, "id <layer> clickablethreshold draggable"},
        {{"lydrag"}, "TagLydrag", Run<&CLayerTags::TagLydrag>, "id"},
        {{"lyedit"}, "TagLyedit", Run<&CLayerTags::TagLyedit>, "id mode color src"},
        {{"anime"}, "TagAnime", Run<&CLayerTags::TagAnime>, "mode id file mask time <layer>"},
        {{"lytween"},
         "TagLytween",
         Run<&CLayerTags::TagLytween>,
         "id param from to time msec delay ease loop repeat yoyo sync delete <event>"},
        {{"lytweendel"}, "TagLytweendel", Run<&CLayerTags::TagLytweendel>, "id"},
        {{"tweenset"}, "TagTweenset", Run<&CLayerTags::TagTweenset>, ""},
        {{"/tweenset"}, "TagEndTweenset", Run<&CLayerTags::TagEndTweenset>, ""},
        {{"flip"}, "TagFlip", Run<&CLayerTags::TagFlip>, ""},
        {{"trans"}, "TagTrans", Run<&CLayerTags::TagTrans>, "type time rule vague input"},
        {{"takess"}, "TagTakess", Run<&CLayerTags::TagTakess>, ""},
        {{"savess"}, "TagSavess", Run<&CLayerTags::TagSavess>, "file width height"},
        {{"slider"},
         "TagSlider",
         Run<&CLayerTags::TagSlider>,
         "id x y width height background_path controller_path var_min var_max var_name"},
    };
    return rows;
}

// Returns null in two cases: when there is no stage, and when the stage has no renderer. Callers
// test only for null.
CStage *CLayerTags::RenderingStage() const
{
    const std::shared_ptr<CStage> &stage = m_context.GetStage();
    // The raw pointer stays valid only while the context's shared pointer holds the stage.
    return stage && stage->HasRenderer() ? stage.get() : nullptr;
}

} // namespace tavmere
