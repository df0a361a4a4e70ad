// Scenario tests of tag handlers: an engine over a scratch game directory (the game directory on the settings
// board too) whose log keeps errors, warnings and "debugprint" lines but no traces, and a test-only tag "dec"
// that counts a variable down, so that loops can end without the variable tag.
#pragma once

#include "engine/EngineTestSupport.h"
#include "foundation/CDynamicVariables.h"
#include "support/GameFolders.h"

#include <optional>

#include <string>
#include <vector>

namespace tavmere
{
namespace test
{

class CCountingEngine : public CTavmere
{
public:
    CCountingEngine() : CTavmere(nullptr)
    {
        m_tagTable["dec"] = [this](CScriptBlock &block, bool) {
            const std::string &name = block.GetAttribute("name");
            GetVariables().SetInt(name, GetVariables().GetInt(name) - 1);
        };
    }
};

class TagTest : public EngineTest
{
protected:
    void SetUp() override
    {
        m_engine = std::make_unique<CCountingEngine>();
        m_engine->GetServices().scenarioStore.GetMacroFiles() = {"macro.iet"};
        m_engine->GetServices().log.SetDebugMode(2);
        m_engine->GetServices().log.SetDebugLevel(WARNING);
        m_folders.emplace(m_directory.Path());
    }

    void TearDown() override
    {
        m_engine.reset();
        m_folders.reset();
    }

    std::optional<tavmere::testing::CScopedGameFolders> m_folders;

    // The data of the "debugprint" lines written so far, in order.
    std::vector<std::string> Printed() const { return DebugPrints(Lines()); }

    // The lines written at level 1 and 2 (everything but "debugprint").
    std::vector<std::string> Reported() const { return WithoutDebugPrints(Lines()); }
};

} // namespace test
} // namespace tavmere
