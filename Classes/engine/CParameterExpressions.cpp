// Evaluating a tag's "$" parameters and the warnings about their expressions; the warnings about a parameter read as a
// number that holds none and about a store the variables refused while a tag runs.
#include "engine/CParameterExpressions.h"

#include "engine/CEngineLog.h"
#include "engine/EngineMessages.h"
#include "foundation/StringUtil.h"
#include "script/CScriptBlock.h"
#include "script/CTavmereVariables.h"

#include <algorithm>
#include <unordered_set>

namespace tavmere
{

namespace
{

// What a parameter read as a number and holding no plain number reads as: 0 when no digits begin it, else the
// number they make (the reader stops at the first character that is no digit).
std::string NotANumberMessage(const std::string &value, bool hexadecimal)
{
    const int base = hexadecimal ? 16 : 10;
    size_t at = 0;
    // The readers' white space, as the C library's isspace sees it.
    while (at < value.size() && (value[at] == ' ' || (value[at] >= '\t' && value[at] <= '\r')))
    {
        ++at;
    }
    if (at < value.size() && (value[at] == '+' || value[at] == '-'))
    {
        ++at;
    }
    if (hexadecimal && value.size() > at + 2 && value[at] == '0' && (value[at + 1] == 'x' || value[at + 1] == 'X') &&
        DigitValue(static_cast<unsigned char>(value[at + 2])) < base)
    {
        at += 2;
    }
    if (at >= value.size() || DigitValue(static_cast<unsigned char>(value[at])) >= base)
    {
        return hexadecimal ? MSG_NOT_A_HEX_NUMBER : MSG_NOT_A_NUMBER;
    }
    // Read again without the listener, which is what called for this line.
    void *context = nullptr;
    const NotANumberListener listener = SetNotANumberListener(nullptr, nullptr, &context);
    const std::string read = hexadecimal
                                 ? IntToHexString(static_cast<int>(ReadUnsigned32(value.c_str(), 16)), false, false)
                                 : std::to_string(DecimalToInt(value));
    SetNotANumberListener(listener, context, nullptr);
    return (hexadecimal ? MSG_NOT_A_PLAIN_HEX_NUMBER : MSG_NOT_A_PLAIN_NUMBER) + read;
}

} // namespace

bool CParameterExpressions::Evaluate(std::string &value)
{
    m_dollarNames.clear();
    size_t count = 0;
    while (count < value.size() && value[count] == '$')
    {
        ++count;
    }
    if (count == 1)
    {
        // The usual "$expression": read past its "$" into storage of this object's, and the text as written kept
        // only when a warning will show it.
        const bool valid = m_variables->Compute(value.c_str() + 1, m_result);
        if (!m_variables->GetDollarNames().empty())
        {
            m_dollarNames = m_variables->GetDollarNames();
        }
        if (!valid || !m_dollarNames.empty())
        {
            m_written = value;
        }
        value.assign(m_result);
        return valid;
    }
    m_written = value;
    value.erase(0, count);
    for (size_t i = 0; i < count; ++i)
    {
        // Each round may read a long text again (a name of megabytes that holds itself): a quit ends the rounds.
        if (i % CCompute::STOP_CHECK_ROUNDS == CCompute::STOP_CHECK_ROUNDS - 1 && CCompute::ShouldStop())
        {
            value.clear();
            return true;
        }
        const bool valid = m_variables->Compute(value.c_str(), value);
        // Only the first round reads the text as written; the later ones read what variables hold.
        if (i == 0 && !m_variables->GetDollarNames().empty())
        {
            m_dollarNames = m_variables->GetDollarNames();
        }
        // A round without a value leaves "": the rounds after it could only compute "" again.
        if (!valid)
        {
            return false;
        }
    }
    return true;
}

void CParameterExpressions::WarnOfBadExpression(const CScriptBlock &block, const std::string &key)
{
    // Said once per place, as a value that is not a number is.
    if (block.GetLine() < 1 || IsInternalName(key))
    {
        return;
    }
    const char *message = BadExpressionMessage(m_variables->GetFailure());
    if (message != nullptr)
    {
        // An expression of thousands of operands is shown by its start: the line still ends with what is wrong.
        m_log.WarnAtPlace(
            m_log.TagPlaceOf(block, {{key.c_str(), ShortenedForLine(m_written, SHOWN_EXPRESSION_CHARS, m_charset)}}),
            key, "expression", "%s", message);
    }
}

void CParameterExpressions::WarnOfDollarNames(const CScriptBlock &block, const std::string &key)
{
    // Said once per place; the key cannot be a parameter's own, which holds no blank.
    if (block.GetLine() < 1 || IsInternalName(key))
    {
        return;
    }
    const CPlace place = m_log.TagPlaceOf(block, {{key.c_str(), m_written}});
    if (!m_log.TakeWarningPlace(place, key + " $name", "name with $"))
    {
        return;
    }
    // The names, each once, and the expression as it was meant: every "$" that begins a name taken out. Both are
    // made in one pass over the expression and the names, whatever their number.
    size_t leading = 0;
    while (leading < m_written.size() && m_written[leading] == '$')
    {
        ++leading;
    }
    std::vector<size_t> starts;
    starts.reserve(m_dollarNames.size());
    for (const CCompute::CDollarName &name : m_dollarNames)
    {
        starts.push_back(leading + name.offset);
    }
    std::sort(starts.begin(), starts.end());
    std::string meant;
    meant.reserve(m_written.size());
    size_t copied = 0;
    for (const size_t at : starts)
    {
        if (at < copied || at > m_written.size())
        {
            continue;
        }
        meant.append(m_written, copied, at - copied);
        copied = at;
        while (copied < m_written.size() && m_written[copied] == '$')
        {
            ++copied;
        }
    }
    meant.append(m_written, copied, std::string::npos);
    std::string names;
    std::string bare;
    size_t count = 0;
    std::unordered_set<std::string> told;
    for (const CCompute::CDollarName &name : m_dollarNames)
    {
        if (told.insert(name.name).second)
        {
            names += count == 0 ? "\"" : ", \"";
            names += name.name;
            names += '"';
            const size_t start = name.name.find_first_not_of('$');
            bare += count == 0 ? "" : ", ";
            if (start == std::string::npos)
            {
                bare += "\"\"";
            }
            else
            {
                bare.append(name.name, start, std::string::npos);
            }
            ++count;
        }
    }
    m_log.LogAt(
        WARNING, place,
        "%s %s the variable%s %s, not %s (0 until set): only the first \"$\" marks an expression; write the names "
        "after it bare: \"%s\"",
        names.c_str(), count == 1 ? "reads" : "read", count == 1 ? "" : "s", names.c_str(), bare.c_str(),
        meant.c_str());
}

void CParameterExpressions::WarnOfNotANumber(const CScriptBlock &block, const std::string &key,
                                             const std::string &value, bool hexadecimal)
{
    if (block.GetLine() < 1 || IsInternalName(key))
    {
        return;
    }
    // The message reads the value again: made only when it is written.
    m_log.WarnAtPlace(m_log.TagPlaceOf(block, {{key.c_str(), value}}), key, "number",
                      [&] { return NotANumberMessage(value, hexadecimal); });
}

void CParameterExpressions::OnNotANumber(void *context, const char *text, bool hexadecimal)
{
    auto &expressions = *static_cast<CParameterExpressions *>(context);
    const CScriptBlock *block = expressions.m_log.GetRunningBlock();
    if (block == nullptr)
    {
        return;
    }
    // Only a parameter's own text is a parameter read as a number: the readers see it in place.
    for (const auto &parameter : block->GetAttributes())
    {
        if (parameter.second.c_str() == text)
        {
            expressions.WarnOfNotANumber(*block, parameter.first, parameter.second, hexadecimal);
            return;
        }
    }
}

void CParameterExpressions::OnVariableRefused(void *context, const std::string &line)
{
    auto &expressions = *static_cast<CParameterExpressions *>(context);
    CEngineLog &log = expressions.m_log;
    const CScriptBlock *block = log.GetRunningBlock();
    // A tag of the scenario, or one from Lua (told at the Lua code that made it); else (a dialog's answer, a
    // request's result after its tag) without a place.
    if (block == nullptr || (block->GetLine() < 1 && block->GetLine() != -1))
    {
        log.LogSubsystemLine(ERROR, line);
        return;
    }
    const CPlace place =
        block->HasAttribute("name")
            ? log.TagPlaceOf(*block, {{"name", ShortenedForLine(block->GetAttribute("name"), SHOWN_NAME_CHARS,
                                                                expressions.m_charset)}})
            : log.TagPlaceOf(*block);
    log.LogAt(ERROR, place, "%s", line.c_str());
}

} // namespace tavmere
