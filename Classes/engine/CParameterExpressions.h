// What the author hears of a tag's parameters. Those that begin with "$" are evaluated as expressions before the tag
// runs, once per "$", with the warnings about them: an expression that has no value, and names inside one that begin
// with "$" (only the first "$" marks an expression); the text as written and the names read are kept between the
// evaluation and the warnings about it (nothing dispatches between). While a tag runs, a parameter read as a number
// that holds none, and a store the variables refused, are told at the tag. Each warning is told once per file, line
// and parameter.
#pragma once

#include "script/CCompute.h"

#include <memory>
#include <string>
#include <vector>

namespace tavmere
{

class CEngineLog;
class CScriptBlock;
class CTavmereVariables;

class CParameterExpressions
{
public:
    // The log and the engine's pointer to its variables and its character set live as long as this; the store is
    // read through the pointer, as a load replaces it.
    CParameterExpressions(CEngineLog &log, const std::shared_ptr<CTavmereVariables> &variables, const int &charset)
        : m_log(log), m_variables(variables), m_charset(charset)
    {}

    // Evaluates the value in place, once per leading "$"; false when a round has no value (the value is then "").
    bool Evaluate(std::string &value);
    // Whether the last evaluation's first round read names that begin with "$".
    bool ReadDollarNames() const { return !m_dollarNames.empty(); }
    // The warnings about the last evaluation, of the block's parameter key.
    void WarnOfBadExpression(const CScriptBlock &block, const std::string &key);
    void WarnOfDollarNames(const CScriptBlock &block, const std::string &key);

    // The value of the block's parameter key, read as a number, holds none (it reads as 0, or as the number its
    // first digits make).
    void WarnOfNotANumber(const CScriptBlock &block, const std::string &key, const std::string &value,
                          bool hexadecimal);
    // The number readers' listener while a tag runs, the context this object: a text that is one of the running
    // tag's parameters (the very string, not an equal one) is warned of.
    static void OnNotANumber(void *context, const char *text, bool hexadecimal);
    // The variables' listener for a store they refused (too long a text, past what they may hold together), the
    // context this object: told at the running tag with its "name", else as a line without a place.
    static void OnVariableRefused(void *context, const std::string &line);

private:
    CEngineLog &m_log;
    const std::shared_ptr<CTavmereVariables> &m_variables;
    const int &m_charset;
    std::string m_written;
    // The value of a round, kept for its storage.
    std::string m_result;
    std::vector<CCompute::CDollarName> m_dollarNames;
};

} // namespace tavmere
