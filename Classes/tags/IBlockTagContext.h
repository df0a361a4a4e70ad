// What the block-structure tags see of the engine besides its one object for telling mistakes: the caret they move,
// the scenario store they read the length of a file from, and the list of macro files they edit. All three are the
// engine's own objects, reached by reference: "if" and the parser's goto run in every loop of a scenario.
#pragma once

#include "engine/CCaret.h"
#include "engine/ITagMistakes.h"
#include "engine/TagFamily.h"
#include "script/CScenarioBlocks.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace tavmere
{

class IBlockTagContext : public CTagFamilyContext
{
public:
    using ScenarioStore = std::map<std::string, CScenarioBlocks>;

    // The objects live as long as the context; macroFileLimit is the most files the macro list holds.
    IBlockTagContext(ITagMistakes &mistakes, CCaret &caret, const ScenarioStore &scenarios,
                     std::vector<std::string> &macroFiles, size_t macroFileLimit)
        : m_mistakes(mistakes), m_caret(caret), m_scenarios(scenarios), m_macroFiles(macroFiles),
          m_macroFileLimit(macroFileLimit)
    {}

    ITagMistakes &GetMistakes() const { return m_mistakes; }
    CCaret &GetCaret() const { return m_caret; }
    const ScenarioStore &GetScenarios() const { return m_scenarios; }
    std::vector<std::string> &GetMacroFiles() const { return m_macroFiles; }
    size_t GetMacroFileLimit() const { return m_macroFileLimit; }

private:
    ITagMistakes &m_mistakes;
    CCaret &m_caret;
    const ScenarioStore &m_scenarios;
    std::vector<std::string> &m_macroFiles;
    const size_t m_macroFileLimit;
};

} // namespace tavmere
