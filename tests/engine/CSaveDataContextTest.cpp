// The save data over a context that stands in for the engine: a game written through one context is checked and
// restored through another, the services and the engine's own values come back, and the restore asks the engine for
// its steps in their order (boot first, the saved variables in place before the system files are read, the records
// replayed while loading, the modes switched off last).
#include "engine/CBacklogSettings.h"
#include "engine/CEngineSound.h"
#include "engine/CEventHandlers.h"
#include "engine/CLayerRecords.h"
#include "engine/CLuaHooks.h"
#include "engine/CMessageTextState.h"
#include "engine/CPageRecords.h"
#include "engine/CReadMarks.h"
#include "engine/CReadingModes.h"
#include "engine/CSaveData.h"
#include "engine/ISaveContext.h"
#include "files/CTavmerePackFileFactory.h"
#include "foundation/CSerializer.h"
#include "script/CScenarioBlocks.h"
#include "script/CTavmereVariables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

using namespace tavmere;

namespace
{

// The services a context refers to, kept apart so that they outlive it.
struct CServices
{
    // Gives the reading modes a key configuration of their own before any context refers to them.
    CServices() { modes.m_keyConfig = std::make_shared<CTavmereKeyConfig>(); }

    // Each service is handed by reference to the context's base. A test fills them in one
    // CServices and reads them back from another.
    CReadingModes modes;
    CMessageTextState text;
    CBacklogSettings backlog;
    CEventHandlers handlers;
    CLuaHooks hooks;
    CCaret caret;
    std::deque<CCaret> callStack;
    CLayerRecords layerRecords;
    CPageRecords pageRecords;
};

// Logs each engine step the save data asks for as a line in calls, in order, so a test can compare
// the whole restore sequence. The state that the save data reads and writes through the context
// lives in the fake itself.
class CFakeSaveContext : public ISaveContext
{
public:
    // The services are kept as well, so that SetStatus and Replay can reach the same caret the
    // base holds.
    explicit CFakeSaveContext(CServices &services)
        : ISaveContext(services.modes, services.text, services.backlog, services.handlers, services.hooks,
                       services.caret, services.callStack, services.layerRecords, services.pageRecords),
          m_services(services)
    {}

    std::vector<std::string> calls;
    CSavedEngineValues values;
    // Kept as a shared pointer so that ReplaceVariables can swap in the restored store.
    // LoadSystemData reads x from whichever store is current, so "x=1" shows the saved variables
    // were in place first.
    std::shared_ptr<CTavmereVariables> variables = std::make_shared<CTavmereVariables>();
    std::vector<std::string> backlogPages;
    std::vector<std::string> macroFiles;
    CReadMarks marks;

    CEngineSound &GetSound() override { return m_sound; }
    CReadMarks &GetAlreadyRead() override { return marks; }
    std::vector<std::string> &GetMacroFiles() override { return macroFiles; }
    CTavmereVariables &GetVariables() override { return *variables; }
    void ReplaceVariables(std::shared_ptr<CTavmereVariables> store) override
    {
        calls.push_back("replace variables");
        variables = std::move(store);
    }
    // Returned and stored by value; the reader's values are then checked field by field.
    CSavedEngineValues GetEngineValues() const override { return values; }
    void SetEngineValues(const CSavedEngineValues &restored) override { values = restored; }
    // Fixed answers: charset 0, a limit of 256 macro files, and no stored scenario for any name.
    int GetCharset() const override { return 0; }
    size_t GetMacroFileLimit() const override { return 256; }
    const CScenarioBlocks *FindStoredScenario(const std::string &) const override { return nullptr; }
    void Log(int level, const std::string &line, bool) override
    {
        calls.push_back("log " + std::to_string(level) + " " + line);
    }
    std::string GameText(const char *utf8) const override { return utf8; }
    void CallFileHook(const char *title, std::string &hookName, const std::string &file) override
    {
        calls.push_back(std::string(title) + " " + hookName + " " + file);
    }
    void Boot() override { calls.push_back("boot"); }
    void LoadSystemData() override { calls.push_back("system data into a store with x=" + variables->GetString("x")); }
    void SetSystemVariables() override { calls.push_back("system variables"); }
    // Logs the name and reports failure. The expected steps show the restore still goes on after
    // both loads.
    bool LoadScenario(std::string &name) override
    {
        calls.push_back("load " + name);
        return false;
    }
    // Logs the caret's status at replay time, so the expected steps show the status was set before
    // any record is replayed.
    void Replay(const CScriptBlock &block) override
    {
        calls.push_back("replay " + block.GetTagName() + " (status " +
                        std::to_string(static_cast<int>(m_services.caret.GetStatus())) + ")");
    }
    // Forwards to the const overload, so both forms log alike.
    void Replay(CScriptBlock &&block) override { Replay(static_cast<const CScriptBlock &>(block)); }
    void SetStatus(CCaret::STATUS status) override
    {
        calls.push_back("status " + std::to_string(static_cast<int>(status)));
        // Also sets the status on the services' caret, which is what a later Replay line reports.
        m_services.caret.SetStatus(status);
    }
    void RunQueuedBlocks() override { calls.push_back("queued blocks"); }
    void SwitchModesOff() override { calls.push_back("modes off"); }
    void SelectMessageLayer(const std::string &name, int mode) override
    {
        calls.push_back("select \"" + name + "\" " + std::to_string(mode));
    }
    void SetMessageLayerFont(const CFontProperty &) override { calls.push_back("font"); }
    void ReplayPageTweens(const std::string &layer, bool hidden) override
    {
        calls.push_back("page \"" + layer + "\"" + (hidden ? " hidden" : " shown"));
    }
    void HideRootLayer(const std::string &path) override { calls.push_back("hide " + path); }
    // Always reports the one layer "side".
    std::vector<std::string> GetAttachedMessageLayers() override { return {"side"}; }
    void WriteBacklog(CSerializer &archive, uint32_t id) override { archive.WriteContainer(backlogPages, id); }
    // Reads the pages under the given id, but adopts them only when replace is true. The check
    // logs "checked" and the restore logs "taken".
    void ReadBacklog(CSerializer &archive, uint32_t id, bool replace) override
    {
        std::vector<std::string> pages;
        archive.ReadContainer(pages, id);
        calls.push_back(std::string(replace ? "backlog taken: " : "backlog checked: ") + std::to_string(pages.size()));
        if (replace)
            backlogPages = pages;
    }

private:
    CServices &m_services;
    CEngineSound m_sound{std::make_shared<CTavmerePackFileFactory>(), nullptr};
};

TEST(SaveDataContextTest, AGameWrittenThroughOneContextIsRestoredThroughAnotherStepByStep)
{
    CServices before;
    auto writerContext = std::make_unique<CFakeSaveContext>(before);
    CFakeSaveContext &writer = *writerContext;
    CSaveData written(std::move(writerContext));
    before.modes.m_rclickFile = "menu.iet";
    before.text.m_messageLayer = "side";
    before.backlog.layer = "log";
    before.handlers.dirchg = CScriptBlock("jump", "label", "*turned", 2);
    before.hooks.m_onSave = "saving";
    before.caret = CCaret("main.iet", 3);
    before.caret.SetStatus(CCaret::STATUS::STOP);
    before.callStack.push_back(CCaret("sub.iet", 1));
    // In order: inRclick, rclickDepth, debugMode and debugLevel, as the reader's checks at the end
    // confirm.
    writer.values = {true, 2, 1, 3};
    writer.macroFiles = {"macro.iet"};
    writer.variables->SetString("x", "1");
    writer.backlogPages = {"page"};
    // These records come back as the "replay print" and "replay lyc" steps in the restore.
    written.PageRecords().messages["side"].push_back(CScriptBlock("print", "data", "hello", 4));
    written.LayerRecords().GetLists()["bg"].push_back(CScriptBlock("lyc", "id", "bg", 5));
    CSerializer archive(true);
    written.WriteState(archive, true);
    // Writing asks the context for no logged step.
    EXPECT_TRUE(writer.calls.empty());

    CServices after;
    auto readerContext = std::make_unique<CFakeSaveContext>(after);
    CFakeSaveContext &reader = *readerContext;
    CSaveData restored(std::move(readerContext));
    CSerializer in(true);
    in.SetBuffer(archive.GetBuffer());
    // The check reads the backlog without adopting it, and leaves rclickFile at its default.
    ASSERT_TRUE(restored.CheckState(in));
    EXPECT_EQ(reader.calls, std::vector<std::string>{"backlog checked: 1"});
    EXPECT_EQ(after.modes.m_rclickFile, "rclick.iet") << "the check touches nothing";
    // Cleared so that the expected steps begin with the restore itself.
    reader.calls.clear();
    restored.ReadState(in, "slot.dat");

    // The order that is checked: boot; the variables replaced before system data; the call stack's
    // file loaded before the caret's; the status set before the replays; then queued blocks; modes
    // switched off last.
    const std::vector<std::string> steps = {
        "boot",
        "replace variables",
        "system data into a store with x=1",
        "system variables",
        "backlog taken: 1",
        "load sub.iet",
        "load main.iet",
        "status 12",
        "select \"side\" 1",
        "select \"side\" 0",
        "replay print (status 12)",
        "page \"side\" shown",
        "select \"side\" 0",
        "replay lyc (status 12)",
        "queued blocks",
        "modes off",
    };
    EXPECT_EQ(reader.calls, steps);
    EXPECT_EQ(after.modes.m_rclickFile, "menu.iet");
    EXPECT_EQ(after.text.m_messageLayer, "side");
    EXPECT_EQ(after.backlog.layer, "log");
    EXPECT_EQ(after.handlers.dirchg.GetAttribute("label"), "*turned");
    EXPECT_EQ(after.hooks.m_onSave, "saving");
    EXPECT_EQ(after.caret.m_fileName, "main.iet");
    EXPECT_EQ(after.caret.m_index, 3);
    ASSERT_EQ(after.callStack.size(), 1u);
    EXPECT_EQ(after.callStack[0].m_fileName, "sub.iet");
    EXPECT_TRUE(reader.values.inRclick);
    EXPECT_EQ(reader.values.rclickDepth, 2);
    EXPECT_EQ(reader.values.debugMode, 1);
    EXPECT_EQ(reader.values.debugLevel, 3);
    EXPECT_EQ(reader.macroFiles, std::vector<std::string>{"macro.iet"});
    EXPECT_EQ(reader.backlogPages, std::vector<std::string>{"page"});
    // The restored message layer is also written into the variables under this name.
    EXPECT_EQ(reader.variables->GetString("s.current_message_layer"), "side");
}

TEST(SaveDataContextTest, TheHooksAreCalledAndALoadNotedThroughTheContext)
{
    CServices before;
    auto writerContext = std::make_unique<CFakeSaveContext>(before);
    CFakeSaveContext &writer = *writerContext;
    CSaveData written(std::move(writerContext));
    before.hooks.m_onSave = "saving";
    before.hooks.m_onLoad = "loading";
    before.hooks.m_onEnterFrame = "tick";
    CSerializer archive(true);
    written.WriteState(archive, false);
    const std::shared_ptr<CMemory> body = archive.GetBuffer();
    // Builds a file image of HEADER_SIZE header bytes followed by the body. The size is set again
    // after copying so that it counts both parts.
    auto bytes = std::make_shared<CMemory>(static_cast<uint32_t>(CSaveData::HEADER_SIZE + body->GetSize()));
    const uint8_t header[CSaveData::HEADER_SIZE] = {'B', 'O', 'W', 'S', 0xE8, 0x03, 0, 0};
    std::copy(header, header + CSaveData::HEADER_SIZE, bytes->GetData());
    std::copy(body->GetData(), body->GetData() + body->GetSize(), bytes->GetData() + CSaveData::HEADER_SIZE);
    bytes->SetSize(static_cast<uint32_t>(CSaveData::HEADER_SIZE + body->GetSize()));

    CServices after;
    auto readerContext = std::make_unique<CFakeSaveContext>(after);
    CFakeSaveContext &reader = *readerContext;
    CSaveData restored(std::move(readerContext));
    // LoadBytes is expected to return false, yet the last logged step is still the load hook,
    // called with the slot's name.
    ASSERT_FALSE(restored.LoadBytes("slot.dat", bytes));
    EXPECT_EQ(reader.calls.back(), "onLoad loading slot.dat");
    // The hooks in force after loading are the ones that were saved.
    EXPECT_TRUE(after.hooks.WasNamedByLoad("tick"));
    EXPECT_EQ(after.hooks.m_loadedFrom, "slot.dat");

    // Called on the writer after the fact. It logs through the writer's context as the hook's
    // title, its name and the file.
    written.CallSaveHook("other.dat");
    EXPECT_EQ(writer.calls, std::vector<std::string>{"onSave saving other.dat"});
}

} // namespace
