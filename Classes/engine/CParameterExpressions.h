// A tag's parameters that begin with "$": evaluated as expressions before the tag runs, once per "$", with what the
// author hears of them: an expression that has no value, and names inside one that begin with "$" (only the first
// "$" marks an expression). Each is told once per file, line and parameter. The text as written and the names read
// are kept between the evaluation and the warnings about it (nothing dispatches between).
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

private:
    CEngineLog &m_log;
    const std::shared_ptr<CTavmereVariables> &m_variables;
    const int &m_charset;
    std::string m_written;
    std::vector<CCompute::CDollarName> m_dollarNames;
};

} // namespace tavmere
