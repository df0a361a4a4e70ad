// The engine's own operations as the tag families' tests see them: each does nothing and reports success, so that a
// family's test writes down only the calls it looks at, overriding them.
#pragma once

#include "engine/IEngineCalls.h"
#include "script/CScriptBlock.h"

#include <string>

namespace tavmere
{
namespace test
{

class CFakeEngineCalls : public IEngineCalls
{
public:
    bool Jump(const std::string &, const std::string &) override { return false; }
    bool Call(const std::string &, const std::string &) override { return false; }
    bool CanCallDeeper() const override { return true; }
    std::string MissingPlaceMessage(const std::string &) const override { return std::string(); }
    bool PopCallStack() override { return false; }
    void SetStatus(CCaret::STATUS) override {}
    void Halt(CCaret::STATUS) override {}
    void DispatchTag(CScriptBlock, bool) override {}
    bool RunEventBlock(const CScriptBlock &) override { return false; }
    void ReloadScenarios() override {}
    void ResetGame() override {}
    void HideClickGlyph() override {}
    CGameWindow *GetWindow() const override { return nullptr; }
    CInput *GetInput() const override { return nullptr; }
    void ToggleFullscreen() override {}
    void OpenDebugger() override {}
    bool RunTag(const char *, CScriptBlock &, bool) override { return false; }
    void SaveSystemData() override {}
    void SaveGame(const std::string &) override {}
    bool LoadGame(const std::string &, std::string &) override { return false; }
    int GetRandom() override { return 0; }
    void CollectVarSources(CVarSources &) override {}
};

} // namespace test
} // namespace tavmere
