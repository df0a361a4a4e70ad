// The tag vocabulary's rows and the list of the families. A family is entered here with one line; its rows and
// its context stay in its own files.
#include "tags/TagVocabulary.h"

#include "engine/CTavmere.h"
#include "tags/CSoundTags.h"
#include "tags/CSystemTags.h"

namespace tavmere
{

const std::vector<CTagFamily> &GetTagFamilies()
{
    static const std::vector<CTagFamily> families = {
        TagFamily<CSoundTags>(),
        TagFamily<CSystemTags>(),
    };
    return families;
}

const std::vector<CTagRow> &GetEngineTagRows()
{
    // A row whose handler is null names a tag the engine does not run yet: the name stays out of the table,
    // so a block of that name is tried as a macro and otherwise reported as unknown.
    // The last column is what the handler reads, in the form CTagParameters::Parse reads: names, "key#" for
    // key0, key1 ..., "<font>", "<layer>" and "<event>" for the font keys, the display properties and an event
    // block's parameters, "=tag" for all of another tag's, "*" for any. The tag reference (docs/tags.md)
    // documents exactly these, and a test holds the two together.
    static const std::vector<CTagRow> rows = {
        {{"reset"}, "TagReset", &CTavmere::TagReset, ""},
        {{"tag"}, "TagTag", &CTavmere::TagTag, "data"},
        {{"stop"}, "TagStop", &CTavmere::TagStop, ""},
        {{"jump"}, "TagJump", &CTavmere::TagJump, "file label"},
        {{"call"}, "TagCall", &CTavmere::TagCall, "file label"},
        {{"return"}, "TagReturn", &CTavmere::TagReturn, ""},
        {{"exit"}, "TagExit", &CTavmere::TagExit, ""},
        {{"calllua"}, "TagCalllua", &CTavmere::TagCalllua, "function *"},
        {{"debugreload"}, "TagDebugreload", &CTavmere::TagDebugreload, ""},
        {{"@"}, "TagAt", &CTavmere::TagAt, ""},
        {{"print"}, "TagPrint", &CTavmere::TagPrint, "data"},
        {{"rt"}, "TagRt", &CTavmere::TagRt, ""},
        {{"rp"}, "TagRp", &CTavmere::TagRp, "backlog"},
        {{"scein"}, "TagScein", &CTavmere::TagScein, ""},
        {{"sceout"}, "TagSceout", &CTavmere::TagSceout, ""},
        {{"ruby"}, "TagRuby", &CTavmere::TagRuby, "text"},
        {{"/ruby"}, "TagEndRuby", &CTavmere::TagEndRuby, ""},
        {{"fontdefault"}, "TagFontdefault", &CTavmere::TagFontdefault, "<font>"},
        {{"fontinit"}, "TagFontinit", &CTavmere::TagFontinit, ""},
        {{"font"}, "TagFont", &CTavmere::TagFont, "<font> stack"},
        {{"/font"}, "TagEndFont", &CTavmere::TagEndFont, ""},
        {{"prohibit"}, "TagProhibit", &CTavmere::TagProhibit, "head foot"},
        {{"indent"}, "TagIndent", &CTavmere::TagIndent, "pair nest"},
        {{"link"}, "TagLink", &CTavmere::TagLink, "<event>"},
        {{"/link"}, "TagEndLink", &CTavmere::TagEndLink, ""},
        {{"linkreset", "linkenable"}, "TagLinkreset", &CTavmere::TagLinkreset, ""},
        {{"linkdisable"}, "TagLinkdisable", &CTavmere::TagLinkdisable, ""},
        {{"chgmsg"}, "TagChgmsg", &CTavmere::TagChgmsg, "id stack layered"},
        {{"/chgmsg"}, "TagEndChgmsg", &CTavmere::TagEndChgmsg, ""},
        {{"scetween"}, "TagScetween", &CTavmere::TagScetween, "mode type param ease diff delay time msec randomdelay"},
        {{"backloglayer"},
         "TagBackloglayer",
         &CTavmere::TagBackloglayer,
         "id write includefont bind clear get_page_size get_displayed_page_min get_displayed_page_max get_scroll_max "
         "page get_page_annotation get_page_offset set_margin_top set_margin_middle set_margin_bottom"},
        {{"writebacklog"}, "TagWritebacklog", &CTavmere::TagWritebacklog, "mode"},
        {{"backlog"}, "TagBacklog", &CTavmere::TagBacklog, "allow includefont messagelayer layer hide clear"},
        {{"glyph"}, "TagGlyph", &CTavmere::TagGlyph, "layer left top rplayer rpleft rptop homing"},
        {{"lyevent"}, "TagLyevent", &CTavmere::TagLyevent, "id type mode penetration <event>"},
        {{"setonclick", "setonrollover", "setonrollout", "setondragin", "setondrag", "setondragout", "setonpush",
          "setonautomodein", "setonautomodeout", "setoncommandskipin", "setoncommandskipout", "setoncontrolskipin",
          "setoncontrolskipout", "setonhidein", "setonhideout", "setonbacklogin", "setonbacklogout", "setondirchg",
          "setonsoundfinish"},
         "TagSeton",
         &CTavmere::TagSeton,
         "id penetration key <event>"},
        {{"delonclick", "delonrollover", "delonrollout", "delondragin", "delondrag", "delondragout", "delonpush",
          "delonautomodein", "delonautomodeout", "deloncommandskipin", "deloncommandskipout", "deloncontrolskipin",
          "deloncontrolskipout", "delonhidein", "delonhideout", "delonbacklogin", "delonbacklogout", "delondirchg",
          "delonsoundfinish"},
         "TagDelon",
         &CTavmere::TagDelon,
         "id key"},
        {{"keyconfig"}, "TagKeyconfig", &CTavmere::TagKeyconfig, "role keys"},
        {{"autosave"}, "TagAutosave", &CTavmere::TagAutosave, "allow"},
        {{"rclick"}, "TagRclick", &CTavmere::TagRclick, "allow file"},
        {{"wait"}, "TagWait", &CTavmere::TagWait, "input se video scenario time"},
        {{"automode"}, "TagAutomode", &CTavmere::TagAutomode, "allow layer stopbyclick stopbystop syncse"},
        {{"skip"}, "TagSkip", &CTavmere::TagSkip, "allow unread"},
        {{"alreadyread"}, "TagAlreadyread", &CTavmere::TagAlreadyread, "mode"},
        {{"hide"}, "TagHide", &CTavmere::TagHide, "allow window"},
        {{"exec"}, "TagExec", &CTavmere::TagExec, "command"},
        {{"\x0b"
          "goto"},
         "TagGoto",
         &CTavmere::TagGoto,
         ""},
        {{"if", "elseif", "loop"}, "TagIf", &CTavmere::TagIf, "estimate"},
        {{"macroadd"}, "TagMacroadd", &CTavmere::TagMacroadd, "file"},
        {{"macrodel"}, "TagMacrodel", &CTavmere::TagMacrodel, "file"},
        {{"lua"}, "TagLua", &CTavmere::TagLua, "*"},
        {{"uidel"}, "TagUidel", &CTavmere::TagUidel, "id"},
        {{"lyc"}, "TagLyc", &CTavmere::TagLyc, "id file mask width height color useclickablethreshold"},
        {{"lydel", "animedel"}, "TagLydel", &CTavmere::TagLydel, "id"},
        {{"lyprop"}, "TagLyprop", &CTavmere::TagLyprop, "id <layer> clickablethreshold draggable"},
        {{"lydrag"}, "TagLydrag", &CTavmere::TagLydrag, "id"},
        {{"lyedit"}, "TagLyedit", &CTavmere::TagLyedit, "id mode color src"},
        {{"anime"}, "TagAnime", &CTavmere::TagAnime, "mode id file mask time <layer>"},
        {{"lytween"},
         "TagLytween",
         &CTavmere::TagLytween,
         "id param from to time msec delay ease loop repeat yoyo sync delete <event>"},
        {{"lytweendel"}, "TagLytweendel", &CTavmere::TagLytweendel, "id"},
        {{"tweenset"}, "TagTweenset", &CTavmere::TagTweenset, ""},
        {{"/tweenset"}, "TagEndTweenset", &CTavmere::TagEndTweenset, ""},
        {{"flip"}, "TagFlip", &CTavmere::TagFlip, ""},
        {{"trans"}, "TagTrans", &CTavmere::TagTrans, "type time rule vague input"},
        {{"takess"}, "TagTakess", &CTavmere::TagTakess, ""},
        {{"savess"}, "TagSavess", &CTavmere::TagSavess, "file width height"},
        {{"slider"},
         "TagSlider",
         &CTavmere::TagSlider,
         "id x y width height background_path controller_path var_min var_max var_name"},
        {{"var"},
         "TagVar",
         &CTavmere::TagVar,
         "name data system target local min max source string position length delimiter escape from to message key "
         "file save format noexist zerox caps monospace vertical id allfont page style"},
    };
    return rows;
}

const std::vector<CTagRow> &GetTagVocabulary()
{
    static const std::vector<CTagRow> rows = [] {
        std::vector<CTagRow> all = GetEngineTagRows();
        for (const CTagFamily &family : GetTagFamilies())
        {
            for (const CTagFamilyRow &row : family.rows())
            {
                all.push_back({row.names, row.handlerName, nullptr, row.parameters, row.handler});
            }
        }
        return all;
    }();
    return rows;
}

} // namespace tavmere
