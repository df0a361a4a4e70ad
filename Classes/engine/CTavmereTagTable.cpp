// The tag vocabulary: every tag name with the handler that runs it. Names are compared exactly (all lower
// case); names that share a row share the handler, which tells them apart by the block's name where it must.
#include "engine/CTavmere.h"

namespace tavmere
{

const std::vector<CTavmere::CTagRow> &CTavmere::GetTagVocabulary()
{
    // A row whose handler is null names a tag the engine does not run yet: the name stays out of the table,
    // so a block of that name is tried as a macro and otherwise reported as unknown.
    static const std::vector<CTagRow> rows = {
        {{"reset"}, "TagReset", &CTavmere::TagReset},
        {{"tag"}, "TagTag", &CTavmere::TagTag},
        {{"stop"}, "TagStop", &CTavmere::TagStop},
        {{"jump"}, "TagJump", &CTavmere::TagJump},
        {{"call"}, "TagCall", &CTavmere::TagCall},
        {{"return"}, "TagReturn", &CTavmere::TagReturn},
        {{"exit"}, "TagExit", &CTavmere::TagExit},
        {{"calllua"}, "TagCalllua", &CTavmere::TagCalllua},
        {{"debugreload"}, "TagDebugreload", &CTavmere::TagDebugreload},
        {{"@"}, "TagAt", &CTavmere::TagAt},
        {{"print"}, "TagPrint", &CTavmere::TagPrint},
        {{"rt"}, "TagRt", &CTavmere::TagRt},
        {{"rp"}, "TagRp", &CTavmere::TagRp},
        {{"scein"}, "TagScein", &CTavmere::TagScein},
        {{"sceout"}, "TagSceout", &CTavmere::TagSceout},
        {{"ruby"}, "TagRuby", &CTavmere::TagRuby},
        {{"/ruby"}, "TagEndRuby", &CTavmere::TagEndRuby},
        {{"fontdefault"}, "TagFontdefault", nullptr},
        {{"fontinit"}, "TagFontinit", nullptr},
        {{"font"}, "TagFont", nullptr},
        {{"/font"}, "TagEndFont", nullptr},
        {{"prohibit"}, "TagProhibit", nullptr},
        {{"indent"}, "TagIndent", nullptr},
        {{"link"}, "TagLink", nullptr},
        {{"/link"}, "TagEndLink", nullptr},
        {{"linkreset", "linkenable"}, "TagLinkreset", nullptr},
        {{"linkdisable"}, "TagLinkdisable", nullptr},
        {{"chgmsg"}, "TagChgmsg", nullptr},
        {{"/chgmsg"}, "TagEndChgmsg", nullptr},
        {{"scetween"}, "TagScetween", nullptr},
        {{"backloglayer"}, "TagBackloglayer", &CTavmere::TagBackloglayer},
        {{"writebacklog"}, "TagWritebacklog", &CTavmere::TagWritebacklog},
        {{"backlog"}, "TagBacklog", &CTavmere::TagBacklog},
        {{"glyph"}, "TagGlyph", &CTavmere::TagGlyph},
        {{"lyevent"}, "TagLyevent", &CTavmere::TagLyevent},
        {{"setonclick", "setonrollover", "setonrollout", "setondragin", "setondrag", "setondragout", "setonpush",
          "setonautomodein", "setonautomodeout", "setoncommandskipin", "setoncommandskipout", "setoncontrolskipin",
          "setoncontrolskipout", "setonhidein", "setonhideout", "setonbacklogin", "setonbacklogout", "setondirchg",
          "setonsoundfinish"},
         "TagSeton",
         &CTavmere::TagSeton},
        {{"delonclick", "delonrollover", "delonrollout", "delondragin", "delondrag", "delondragout", "delonpush",
          "delonautomodein", "delonautomodeout", "deloncommandskipin", "deloncommandskipout", "deloncontrolskipin",
          "deloncontrolskipout", "delonhidein", "delonhideout", "delonbacklogin", "delonbacklogout", "delondirchg",
          "delonsoundfinish"},
         "TagDelon",
         &CTavmere::TagDelon},
        {{"video"}, "TagVideo", nullptr},
        {{"keyconfig"}, "TagKeyconfig", &CTavmere::TagKeyconfig},
        {{"autosave"}, "TagAutosave", &CTavmere::TagAutosave},
        {{"rclick"}, "TagRclick", &CTavmere::TagRclick},
        {{"wait"}, "TagWait", &CTavmere::TagWait},
        {{"automode"}, "TagAutomode", &CTavmere::TagAutomode},
        {{"skip"}, "TagSkip", &CTavmere::TagSkip},
        {{"alreadyread"}, "TagAlreadyread", &CTavmere::TagAlreadyread},
        {{"hide"}, "TagHide", &CTavmere::TagHide},
        {{"exec"}, "TagExec", &CTavmere::TagExec},
        {{"\x0b"
          "goto"},
         "TagGoto",
         &CTavmere::TagGoto},
        {{"if", "elseif", "loop"}, "TagIf", &CTavmere::TagIf},
        {{"macroadd"}, "TagMacroadd", &CTavmere::TagMacroadd},
        {{"macrodel"}, "TagMacrodel", &CTavmere::TagMacrodel},
        {{"dialog"}, "TagDialog", nullptr},
        {{"ime"}, "TagIme", nullptr},
        {{"lua"}, "TagLua", &CTavmere::TagLua},
        {{"callnative"}, "TagCallnative", &CTavmere::TagCallnative},
        {{"debug"}, "TagDebug", &CTavmere::TagDebug},
        {{"debugprint"}, "TagDebugprint", &CTavmere::TagDebugprint},
        {{"caption"}, "TagCaption", &CTavmere::TagCaption},
        {{"statusbar"}, "TagStatusbar", &CTavmere::TagStatusbar},
        {{"direction"}, "TagDirection", &CTavmere::TagDirection},
        {{"openbrowser"}, "TagOpenbrowser", &CTavmere::TagOpenbrowser},
        {{"mouse"}, "TagMouse", &CTavmere::TagMouse},
        {{"vibrate"}, "TagVibrate", &CTavmere::TagVibrate},
        {{"file"}, "TagFile", &CTavmere::TagFile},
        {{"uidel"}, "TagUidel", nullptr},
        {{"lyc"}, "TagLyc", &CTavmere::TagLyc},
        {{"lydel", "animedel"}, "TagLydel", &CTavmere::TagLydel},
        {{"lyprop"}, "TagLyprop", nullptr},
        {{"lydrag"}, "TagLydrag", nullptr},
        {{"lyedit"}, "TagLyedit", nullptr},
        {{"anime"}, "TagAnime", nullptr},
        {{"lytween"}, "TagLytween", nullptr},
        {{"lytweendel"}, "TagLytweendel", nullptr},
        {{"tweenset"}, "TagTweenset", nullptr},
        {{"/tweenset"}, "TagEndTweenset", nullptr},
        {{"flip"}, "TagFlip", &CTavmere::TagFlip},
        {{"trans"}, "TagTrans", nullptr},
        {{"takess"}, "TagTakess", nullptr},
        {{"savess"}, "TagSavess", nullptr},
        {{"slider"}, "TagSlider", nullptr},
        {{"var"}, "TagVar", &CTavmere::TagVar},
        {{"splay", "sfadein"}, "TagSplay", nullptr},
        {{"sfadeout", "sstop"}, "TagSfadeout", nullptr},
        {{"sxfade"}, "TagSxfade", nullptr},
        {{"sfade"}, "TagSfade", nullptr},
        {{"span"}, "TagSpan", nullptr},
        {{"seplay", "sefadein"}, "TagSeplay", nullptr},
        {{"sefadeout", "sestop"}, "TagSefadeout", nullptr},
        {{"sefade"}, "TagSefade", nullptr},
        {{"sepan"}, "TagSepan", nullptr},
        {{"voice"}, "TagVoice", nullptr},
        {{"/voice"}, "TagEndVoice", nullptr},
        {{"save"}, "TagSave", &CTavmere::TagSave},
        {{"load"}, "TagLoad", &CTavmere::TagLoad},
        {{"unison"}, "TagUnison", nullptr},
        {{"httpget", "httppost"}, "TagHttpget", nullptr},
    };
    return rows;
}

void CTavmere::RegisterTags()
{
    for (const CTagRow &row : GetTagVocabulary())
    {
        if (row.handler == nullptr)
        {
            continue;
        }
        for (const char *name : row.names)
        {
            m_tagTable.emplace(name, [this, handler = row.handler](CScriptBlock &block, bool replay) {
                (this->*handler)(block, replay);
            });
        }
    }
}

} // namespace tavmere
