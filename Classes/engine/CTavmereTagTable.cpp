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
        {{"fontdefault"}, "TagFontdefault", &CTavmere::TagFontdefault},
        {{"fontinit"}, "TagFontinit", &CTavmere::TagFontinit},
        {{"font"}, "TagFont", &CTavmere::TagFont},
        {{"/font"}, "TagEndFont", &CTavmere::TagEndFont},
        {{"prohibit"}, "TagProhibit", &CTavmere::TagProhibit},
        {{"indent"}, "TagIndent", &CTavmere::TagIndent},
        {{"link"}, "TagLink", &CTavmere::TagLink},
        {{"/link"}, "TagEndLink", &CTavmere::TagEndLink},
        {{"linkreset", "linkenable"}, "TagLinkreset", &CTavmere::TagLinkreset},
        {{"linkdisable"}, "TagLinkdisable", &CTavmere::TagLinkdisable},
        {{"chgmsg"}, "TagChgmsg", &CTavmere::TagChgmsg},
        {{"/chgmsg"}, "TagEndChgmsg", &CTavmere::TagEndChgmsg},
        {{"scetween"}, "TagScetween", &CTavmere::TagScetween},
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
        {{"video"}, "TagVideo", &CTavmere::TagVideo},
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
        {{"dialog"}, "TagDialog", &CTavmere::TagDialog},
        {{"ime"}, "TagIme", &CTavmere::TagIme},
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
        {{"uidel"}, "TagUidel", &CTavmere::TagUidel},
        {{"lyc"}, "TagLyc", &CTavmere::TagLyc},
        {{"lydel", "animedel"}, "TagLydel", &CTavmere::TagLydel},
        {{"lyprop"}, "TagLyprop", &CTavmere::TagLyprop},
        {{"lydrag"}, "TagLydrag", &CTavmere::TagLydrag},
        {{"lyedit"}, "TagLyedit", &CTavmere::TagLyedit},
        {{"anime"}, "TagAnime", &CTavmere::TagAnime},
        {{"lytween"}, "TagLytween", &CTavmere::TagLytween},
        {{"lytweendel"}, "TagLytweendel", &CTavmere::TagLytweendel},
        {{"tweenset"}, "TagTweenset", &CTavmere::TagTweenset},
        {{"/tweenset"}, "TagEndTweenset", &CTavmere::TagEndTweenset},
        {{"flip"}, "TagFlip", &CTavmere::TagFlip},
        {{"trans"}, "TagTrans", &CTavmere::TagTrans},
        {{"takess"}, "TagTakess", &CTavmere::TagTakess},
        {{"savess"}, "TagSavess", &CTavmere::TagSavess},
        {{"slider"}, "TagSlider", &CTavmere::TagSlider},
        {{"var"}, "TagVar", &CTavmere::TagVar},
        {{"splay", "sfadein"}, "TagSplay", &CTavmere::TagSplay},
        {{"sfadeout", "sstop"}, "TagSfadeout", &CTavmere::TagSfadeout},
        {{"sxfade"}, "TagSxfade", &CTavmere::TagSxfade},
        {{"sfade"}, "TagSfade", &CTavmere::TagSfade},
        {{"span"}, "TagSpan", &CTavmere::TagSpan},
        {{"seplay", "sefadein"}, "TagSeplay", &CTavmere::TagSeplay},
        {{"sefadeout", "sestop"}, "TagSefadeout", &CTavmere::TagSefadeout},
        {{"sefade"}, "TagSefade", &CTavmere::TagSefade},
        {{"sepan"}, "TagSepan", &CTavmere::TagSepan},
        {{"voice"}, "TagVoice", &CTavmere::TagVoice},
        {{"/voice"}, "TagEndVoice", &CTavmere::TagEndVoice},
        {{"save"}, "TagSave", &CTavmere::TagSave},
        {{"load"}, "TagLoad", &CTavmere::TagLoad},
        {{"unison"}, "TagUnison", &CTavmere::TagUnison},
        {{"httpget", "httppost"}, "TagHttpget", &CTavmere::TagHttpget},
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
