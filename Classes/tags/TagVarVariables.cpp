// Functions of the "var" tag on variables and byte strings: existence, deletion, arrays, random numbers,
// lengths, searching, substrings, and joining and splitting arrays.
#include "foundation/StringUtil.h"
#include "platform/QuitRequest.h"
#include "script/CTavmereVariables.h"
#include "tags/TagVar.h"

#include <cstdint>

namespace tavmere
{

namespace
{

const char *const MSG_NEGATIVE_RANGE = "positionパラメータまたはlengthパラメータに負の値が設定されています。";
const char *const MSG_RANGE_PAST_END =
    "positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えています。";

} // namespace

void VarExist(CVarCall &call)
{
    const std::string &target = call.Get("target");
    CTavmereVariables &variables = call.GetVariables();
    if (call.IsOn("local"))
    {
        CTavmereVariables *frame = variables.GetLocalFrame();
        call.SetInt(frame != nullptr && frame->Find(target) != nullptr ? 1 : 0);
        return;
    }
    call.SetInt(variables.Find(target) != nullptr ? 1 : 0);
}

void VarDelete(CVarCall &call)
{
    call.GetVariables().Erase(call.GetName());
}

void VarArray(CVarCall &call)
{
    call.SetFieldInt("size", 0);
}

// Draws r from 0 to 65535 and stores lo + r mod (hi - lo + 1). The span is taken in 64 bits, so that bounds
// far apart never wrap it to 0; an empty span (hi = lo - 1) stores lo. A span that is negative (hi below
// lo - 1) still gives a remainder from 0 up, as a truncating division does.
void VarRandom(CVarCall &call)
{
    const int r = call.GetContext().GetRandom();
    if (!call.Has("min") && !call.Has("max"))
    {
        call.SetInt(r);
        return;
    }
    // A missing bound reads as 0, as any missing number does.
    const int64_t lo = call.GetInt("min");
    const int64_t hi = call.GetInt("max");
    const int64_t span = hi - lo + 1;
    const int64_t offset = span == 0 ? 0 : r % span;
    // Past the int range (lo near its top with a negative span) the sum wraps as script arithmetic does.
    call.SetInt(static_cast<int32_t>(static_cast<uint32_t>(lo + offset)));
}

void VarLength(CVarCall &call)
{
    call.SetInt(static_cast<int>(call.Get("source").size()));
}

void VarFind(CVarCall &call)
{
    const size_t found = call.Get("source").find(call.Get("string"));
    call.SetInt(found == std::string::npos ? -1 : static_cast<int>(found));
}

void VarSubstr(CVarCall &call)
{
    const std::string &source = call.Get("source");
    const int64_t position = call.GetInt("position");
    const int64_t length = call.GetInt("length");
    if (position < 0 || length < 0)
    {
        call.Fail(MSG_NEGATIVE_RANGE);
        return;
    }
    // Summed in 64 bits: two large ints must not wrap to a small total.
    if (position + length > static_cast<int64_t>(source.size()))
    {
        call.Fail(MSG_RANGE_PAST_END);
        return;
    }
    call.SetString(source.substr(static_cast<size_t>(position), static_cast<size_t>(length)));
}

// The joined text is measured before it is made: past the longest a value may take it is refused unmade. A list
// is read up to its bound of items, and the reading stops when the player quits.
void VarImplode(CVarCall &call)
{
    if (!call.Has("source"))
    {
        return;
    }
    const std::string &separator = call.Has("delimiter") ? call.Get("delimiter") : std::string(",");
    CTavmereVariables &variables = call.GetVariables();
    std::string element = call.Get("source");
    element += '.';
    const size_t stem = element.size();
    element += "size";
    const int count = variables.GetInt(element);
    if (count > 0 && static_cast<size_t>(count) > CTavmereVariables::MAX_LIST_ITEMS)
    {
        call.Refuse("refused: %s is %d, more than the %zu items a list may have; the variable keeps its value",
                    element.c_str(), count, CTavmereVariables::MAX_LIST_ITEMS);
        return;
    }
    std::vector<CVariant *> values;
    values.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    size_t length = 0;
    for (int i = 0; i < count; ++i)
    {
        if (i % CVarCall::QUIT_CHECK_ITEMS == CVarCall::QUIT_CHECK_ITEMS - 1 && platform::IsQuitRequested())
        {
            return;
        }
        element.resize(stem);
        element += std::to_string(i);
        CVariant *value = variables.Find(element);
        values.push_back(value);
        length += (i > 0 ? separator.size() : 0) + (value != nullptr ? value->GetString().size() : 0);
    }
    if (length > CVariant::MAX_TEXT_BYTES)
    {
        variables.RefuseLongText(call.GetName(), length);
        return;
    }
    std::string text;
    text.reserve(length);
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (i > 0)
        {
            text += separator;
        }
        if (values[i] != nullptr)
        {
            text += values[i]->GetString();
        }
    }
    call.SetString(text);
}

// The delimiter must occur whole to split, and characters are stepped over by the game's character set, so a
// UTF-8 game's multibyte characters never swallow the byte after them. A text that splits into more items than a
// list may have is refused before the items are made.
void VarExplode(CVarCall &call)
{
    if (!call.Has("source"))
    {
        return;
    }
    const std::string &delimiter = call.Has("delimiter") ? call.Get("delimiter") : std::string(",");
    const std::string &escapes = call.Has("escape") ? call.Get("escape") : std::string("\\");
    std::vector<std::string> items;
    SplitTokensExact(call.Get("source").c_str(), items, delimiter, escapes, call.GetMistakes().GetCharset(),
                     CTavmereVariables::MAX_LIST_ITEMS + 1);
    if (items.size() > CTavmereVariables::MAX_LIST_ITEMS)
    {
        call.Refuse("refused: source= splits into more than the %zu items a list may have; the variables keep their "
                    "values",
                    CTavmereVariables::MAX_LIST_ITEMS);
        return;
    }
    call.SetList(items);
}

} // namespace tavmere
