// The "var" tag: "data" assigns a text; otherwise "system" names one of the functions that compute results from
// parameters, variables, the engine's state, the game's files or the operating system. The tag never waits,
// records nothing for replay and reports only the errors its functions name.
#include "tags/CVarTags.h"

#include "engine/EngineMessages.h"
#include "foundation/StringUtil.h"
#include "platform/QuitRequest.h"
#include "script/CScriptBlock.h"
#include "script/CTavmereVariables.h"
#include "script/CVariant.h"
#include "tags/TagVar.h"

#include <cstdarg>
#include <cstdio>
#include <unordered_map>

namespace tavmere
{

namespace
{

// One row of the function table: the function to run, and whether TagVar must collect the engine's
// sources before running it.
struct CVarFunction
{
    // The function reads its parameters from the call and writes its results through the call,
    // under the variable named by name=.
    void (*run)(CVarCall &call);
    // Reads the engine's stage, records, backlog, sound managers or fonts through CVarSources.
    bool readsSources;
};

// The table is built once, on the first call, as a function-local static. Its keys are the exact
// values that system= may take, so a lookup is case-sensitive.
const std::unordered_map<std::string, CVarFunction> &GetVarFunctions()
{
    static const std::unordered_map<std::string, CVarFunction> functions = {
        {"var_exist", {&VarExist, false}},
        {"delete", {&VarDelete, false}},
        {"array", {&VarArray, false}},
        {"random", {&VarRandom, false}},
        {"length", {&VarLength, false}},
        {"find", {&VarFind, false}},
        {"substr", {&VarSubstr, false}},
        {"implode", {&VarImplode, false}},
        {"explode", {&VarExplode, false}},
        {"convert_encoding", {&VarConvertEncoding, false}},
        {"to_utf8", {&VarToUtf8, false}},
        {"to_sjis", {&VarToSjis, false}},
        {"character_reference_to_utf8", {&VarCharacterReferenceToUtf8, false}},
        {"url_encode", {&VarUrlEncode, false}},
        {"url_decode", {&VarUrlDecode, false}},
        {"base64_encode", {&VarBase64Encode, false}},
        {"hmac_sha1_base64", {&VarHmacSha1Base64, false}},
        {"date", {&VarDate, false}},
        {"unixtime", {&VarUnixtime, false}},
        {"os", {&VarOs, false}},
        {"screen_width", {&VarScreenWidth, true}},
        {"screen_height", {&VarScreenHeight, true}},
        {"fullscreen", {&VarFullscreen, true}},
        {"get_message_layer_width", {&VarGetMessageLayerWidth, true}},
        {"get_message_layer_height", {&VarGetMessageLayerHeight, true}},
        {"get_message_tags", {&VarGetMessageTags, true}},
        {"get_backlog_size", {&VarGetBacklogSize, true}},
        {"get_backlog_tags", {&VarGetBacklogTags, true}},
        {"get_layer_info", {&VarGetLayerInfo, true}},
        {"get_sound_info", {&VarGetSoundInfo, true}},
        {"file_exist", {&VarFileExist, false}},
        {"file_update_time", {&VarFileUpdateTime, false}},
        {"file_crc", {&VarFileCrc, false}},
        {"get_font", {&VarGetFont, true}},
    };
    return functions;
}

// A row's handler: a handler object on the family's context for the one tag.
template <void (CVarTags::*handler)(CScriptBlock &, bool)>
constexpr auto Run = &RunFamilyTag<CVarTags, IVarTagContext, handler>;

} // namespace

// The family has one row, for the tag "var". Its last string holds space-separated names, among
// them every key that TagVar itself reads: name, data and system.
const std::vector<CTagFamilyRow> &CVarTags::GetRows()
{
    static const std::vector<CTagFamilyRow> rows = {
        {{"var"},
         "TagVar",
         Run<&CVarTags::TagVar>,
         "name data system target local min max source string position length delimiter escape from to message key "
         "file save format noexist zerox caps monospace vertical id allfont page style"},
    };
    return rows;
}

// The variables are taken from the context once, here. The sources pointer is null for functions
// whose readsSources is false, so those functions must not read it.
CVarCall::CVarCall(IVarTagContext &context, const CScriptBlock &block, const std::string &name,
                   const CVarSources *sources)
    : m_context(context), m_variables(context.GetVariables()), m_block(block), m_name(name), m_sources(sources)
{}

const std::string &CVarCall::Get(const std::string &key) const
{
    return m_block.GetAttribute(key);
}

bool CVarCall::Has(const std::string &key) const
{
    return m_block.HasAttribute(key);
}

// A parameter is on when it is present and not exactly "0". For example, flag="0" and an absent
// flag are off, while flag="" and flag="00" are on.
bool CVarCall::IsOn(const std::string &key) const
{
    const CScriptBlock::AttributeMap &parameters = m_block.GetAttributes();
    const auto found = parameters.find(key);
    return found != parameters.end() && found->second != "0";
}

int CVarCall::GetInt(const std::string &key) const
{
    return DecimalToInt(m_block.GetAttribute(key));
}

// Field builds "name.suffix" in the reused buffer m_field. For example, a name of "list" and a
// suffix of "size" give "list.size". The returned reference is overwritten by the next call to
// Field, so a caller must copy the result before calling Field again.
const std::string &CVarCall::Field(const std::string &suffix)
{
    m_field.assign(m_name);
    m_field += '.';
    m_field += suffix;
    return m_field;
}

void CVarCall::SetInt(int value)
{
    m_variables.SetInt(m_name, value);
}

void CVarCall::SetString(const std::string &text)
{
    m_variables.SetString(m_name, text);
}

void CVarCall::SetFieldInt(const std::string &field, int value)
{
    m_variables.SetInt(Field(field), value);
}

void CVarCall::SetFieldString(const std::string &field, const std::string &text)
{
    m_variables.SetString(Field(field), text);
}

bool CVarCall::SetList(const std::vector<std::string> &items)
{
    // All or nothing: the list is checked whole against what the variables may hold before one item is stored.
    std::vector<std::pair<std::string, size_t>> entries;
    // There is one slot for each item, plus one for the size entry at the front.
    entries.reserve(items.size() + 1);
    // The size entry is checked with a length of 0, because only its number is stored.
    entries.emplace_back(Field("size"), 0);
    for (size_t i = 0; i < items.size(); ++i)
    {
        // Each entry's name is copied into the vector, which keeps it safe from the next call to
        // Field. For example, items {"a","bc"} under the name x give the entries x.size/0, x.0/1
        // and x.1/2.
        entries.emplace_back(Field(std::to_string(i)), items[i].size());
    }
    if (!m_variables.MayStoreList(entries))
    {
        return false;
    }
    // The size last: a quit that stops the items leaves the list as it was counted before.
    for (size_t i = 0; i < items.size(); ++i)
    {
        // A quit is checked every QUIT_CHECK_ITEMS items, at i = Q-1, 2Q-1 and so on, where Q
        // stands for QUIT_CHECK_ITEMS. If a quit is requested, the items stored so far stay, but
        // the size is never written.
        if (i % QUIT_CHECK_ITEMS == QUIT_CHECK_ITEMS - 1 && platform::IsQuitRequested())
        {
            return false;
        }
        // The entry index is i + 1 because entries[0] holds the size.
        m_variables.SetString(entries[i + 1].first, items[i]);
    }
    m_variables.SetInt(entries[0].first, static_cast<int>(items.size()));
    return true;
}

void CVarCall::Fail(const char *message)
{
    // The line names the place alone, not the tag: the message says which parameters are wrong.
    ITagMistakes &mistakes = GetMistakes();
    CPlace place = mistakes.TagPlaceOf(m_block);
    place.tag.clear();
    // The message is passed through GameText before it is reported, whereas Refuse reports its
    // formatted line as it stands.
    mistakes.ReportError(place, mistakes.GameText(message));
}

void CVarCall::Refuse(const char *format, ...)
{
    // vsnprintf cuts a longer line to fit the 1024-byte buffer and always ends it with a
    // terminator.
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    ITagMistakes &mistakes = GetMistakes();
    // The place is tagged with the variable's name, shortened to SHOWN_NAME_CHARS in the mistakes'
    // charset.
    mistakes.ReportError(
        mistakes.TagPlaceOf(m_block, {{"name", ShortenedForLine(m_name, SHOWN_NAME_CHARS, mistakes.GetCharset())}}),
        line);
}

// When both data= and system= are given, data= wins and system= is ignored. When neither is given,
// or system= names no known function, the tag does nothing and reports nothing.
void CVarTags::TagVar(CScriptBlock &block, bool /*replay*/)
{
    static const std::string DATA = "data";
    static const std::string NAME = "name";
    static const std::string SYSTEM = "system";

    const CScriptBlock::AttributeMap &parameters = block.GetAttributes();
    const std::string &name = block.GetAttribute(NAME);
    const auto data = parameters.find(DATA);
    if (data != parameters.end())
    {
        // The comparison is strictly greater, so a text of exactly MAX_TEXT_BYTES bytes is still
        // stored.
        if (data->second.size() > CVariant::MAX_TEXT_BYTES)
        {
            ITagMistakes &mistakes = m_context.GetMistakes();
            mistakes.ReportError(mistakes.TagPlaceOf(block, {{NAME.c_str(), name}}),
                                 "refused: the value of data= is " + std::to_string(data->second.size()) +
                                     " bytes, more than the " + std::to_string(CVariant::MAX_TEXT_BYTES) +
                                     " (8 MiB) a value may take; the variable keeps its value");
            return;
        }
        // The data is stored as text, even when it looks like a number.
        m_context.GetVariables().SetString(name, data->second);
        return;
    }
    const auto system = parameters.find(SYSTEM);
    if (system == parameters.end())
    {
        return;
    }
    const auto &functions = GetVarFunctions();
    const auto function = functions.find(system->second);
    if (function == functions.end())
    {
        return;
    }
    // Functions that do not read the sources run without collecting them and receive a null
    // sources pointer.
    if (!function->second.readsSources)
    {
        CVarCall call(m_context, block, name, nullptr);
        function->second.run(call);
        return;
    }

    // The sources live only for this call, so a function must not keep a pointer into them after
    // run returns.
    CVarSources sources;
    m_context.CollectSources(sources);
    CVarCall call(m_context, block, name, &sources);
    function->second.run(call);
}

} // namespace tavmere
