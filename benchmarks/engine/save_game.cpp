// Saving and loading a game of 200 layers (an "lyc" and an "lyprop" record each), a page of message records,
// 500 variables and a call stack three deep, with and without a full backlog: 101 pages of a font block and 20
// text blocks of 40 Japanese characters, each page with the two fonts it began with. Saves go to a folder in
// memory (/dev/shm), so that the disk's sync time stays out of the figures; the same save on the disk, sync
// included, is measured apart.
#include "../../tests/foundation/TempDirectory.h"
#include "engine/CSaveData.h"
#include "engine/CTavmere.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/CSerializer.h"
#include "script/CTavmereVariables.h"
#include "text/CBackLog.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

using namespace tavmere;

namespace
{

// The layer tags replay into a plain map and printed text is only counted: the figures are the save data's.
class CBenchEngine : public CTavmere
{
public:
    CBenchEngine() : CTavmere(nullptr)
    {
        for (const char *name : {"lyc", "lyprop"})
        {
            m_tagTable[name] = [this](CScriptBlock &block, bool) {
                auto &layer = layers[block.GetAttribute("id")];
                for (const auto &attribute : block.GetAttributes())
                    layer[attribute.first] = attribute.second;
            };
        }
        m_tagTable["print"] = [this](CScriptBlock &block, bool) { printed += block.GetAttribute("data").size(); };
    }

    // A backlog holding these pages, as the backlog itself would after as many pages were read (it is loaded
    // from its own stored form, the engine having no screen to lay pages out on).
    void FillBacklog(const std::deque<CBackLog::TagList> &pages)
    {
        CSerializer writer(true);
        writer.Write(std::deque<CBackLog::CPage>(pages.size(), CBackLog::CPage()), CBackLog::FIELD_PAGES);
        CFontProperty large;
        large.m_size = 32;
        writer.Write(std::deque<CBackLog::FontStack>(pages.size(), CBackLog::FontStack{CFontProperty(), large}),
                     CBackLog::FIELD_FONT_STACKS);
        writer.Write(pages, CBackLog::FIELD_TAG_LISTS);
        CSerializer reader(true);
        reader.SetBuffer(writer.GetBuffer());
        m_backLog = std::make_shared<CBackLog>(nullptr, nullptr);
        m_backLog->Load(reader);
    }
    size_t BacklogPages() const { return m_backLog ? m_backLog->GetTagLists().size() : 0; }

    std::map<std::string, CScriptBlock::AttributeMap> layers;
    size_t printed = 0;
};

// "これは" and so on in UTF-8: 40 characters of Japanese text.
std::string Line(int n)
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += (i + n) % 2 == 0 ? "\xE3\x81\x82" : "\xE6\xBC\xA2";
    return text;
}

class CGame
{
public:
    CGame(const std::string &saveDirectory, bool withBacklog) : m_withBacklog(withBacklog)
    {
        std::filesystem::create_directories(saveDirectory);
        CDynamicVariables &board = *CDynamicVariables::GetInstance();
        board.SetString("GameDataPath", m_directory.Path());
        board.SetString("SaveDataPath", saveDirectory);
        board.SetString("ini.Boot", "main.iet");
        board.SetString("ini.Charset", "utf-8");
        m_directory.Write("main.iet", "[call file=a.iet]\n[stop]\n");
        m_directory.Write("a.iet", "[call file=b.iet]\n[stop]\n");
        m_directory.Write("b.iet", "[call file=c.iet]\n[stop]\n");
        m_directory.Write("c.iet", "[stop]\n");
        engine.Boot();
        for (int i = 0; i < 5 && engine.GetStatus() == CCaret::STATUS::RUN; ++i)
            engine.RunStep();

        CSaveData &save = *engine.GetServices().saveData;
        for (int i = 0; i < 200; ++i)
        {
            const std::string id = "scene.layer" + std::to_string(i);
            CScriptBlock lyc("lyc", i + 1);
            lyc.SetAttributes({{"id", id}, {"file", "image/bg" + std::to_string(i)}, {"x", "120"}, {"y", "80"}});
            save.LayerRecords().GetLists()[id].push_back(lyc);
            CScriptBlock prop("lyprop", i + 1);
            prop.SetAttributes({{"id", id}, {"alpha", "200"}, {"left", "10"}, {"top", "20"}, {"visible", "1"}});
            save.LayerRecords().GetLists()[id].push_back(prop);
        }
        for (int i = 0; i < 20; ++i)
            save.PageRecords().messages[""].push_back(CScriptBlock("print", "data", Line(i), i + 1));
        save.PageRecords().fontStacks[""].push_back(CFontProperty());
        for (int i = 0; i < 500; ++i)
            engine.GetVariables().SetString("flag" + std::to_string(i), std::to_string(i * 7));
        if (withBacklog)
        {
            std::deque<CBackLog::TagList> pages(101);
            for (size_t page = 0; page < pages.size(); ++page)
            {
                pages[page].push_back(CScriptBlock("font", "size", "24", 1));
                for (int i = 0; i < 20; ++i)
                    pages[page].push_back(CScriptBlock("print", "data", Line(static_cast<int>(page) + i), i + 2));
            }
            engine.FillBacklog(pages);
        }
    }

    ~CGame() { CDynamicVariables::ReleaseInstance(); }

    bool Save(const std::string &file) { return engine.GetServices().saveData->SaveGame(file, m_withBacklog); }

    testing::TempDirectory m_directory;
    CBenchEngine engine;
    bool m_withBacklog;
};

std::string MemoryFolder()
{
    return "/dev/shm/tavmere-bench-save-" + std::to_string(::getpid());
}

void Report(benchmark::State &state, const std::string &path)
{
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}

void BM_WriteStateInMemory(benchmark::State &state)
{
    CGame game(MemoryFolder(), state.range(0) != 0);
    for (auto _ : state)
    {
        CSerializer archive(true);
        game.engine.GetServices().saveData->WriteState(archive, state.range(0) != 0);
        benchmark::DoNotOptimize(archive.GetBuffer());
    }
    std::filesystem::remove_all(MemoryFolder());
}
BENCHMARK(BM_WriteStateInMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SaveGame(benchmark::State &state)
{
    CGame game(MemoryFolder(), state.range(0) != 0);
    for (auto _ : state)
    {
        if (game.Save("slot.dat"))
            state.SkipWithError("the save failed");
    }
    Report(state, MemoryFolder() + "/slot.dat");
    std::filesystem::remove_all(MemoryFolder());
}
BENCHMARK(BM_SaveGame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoadGame(benchmark::State &state)
{
    CGame game(MemoryFolder(), state.range(0) != 0);
    game.Save("slot.dat");
    for (auto _ : state)
    {
        if (game.engine.GetServices().saveData->Load("slot.dat"))
            state.SkipWithError("the load failed");
    }
    if (game.engine.layers.size() != 200 || game.engine.BacklogPages() != (state.range(0) != 0 ? 101u : 0u))
        state.SkipWithError("the game did not come back whole");
    Report(state, MemoryFolder() + "/slot.dat");
    std::filesystem::remove_all(MemoryFolder());
}
BENCHMARK(BM_LoadGame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The part of a load that reads the whole save once before the engine is touched.
void BM_CheckGame(benchmark::State &state)
{
    CGame game(MemoryFolder(), state.range(0) != 0);
    CSerializer writer(true);
    game.engine.GetServices().saveData->WriteState(writer, state.range(0) != 0);
    const std::shared_ptr<CMemory> bytes = writer.GetBuffer();
    for (auto _ : state)
    {
        CSerializer archive(true);
        archive.SetBuffer(bytes);
        if (!game.engine.GetServices().saveData->CheckState(archive))
            state.SkipWithError("the save does not check");
    }
    std::filesystem::remove_all(MemoryFolder());
}
BENCHMARK(BM_CheckGame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same save on the disk under /tmp: the file and its folder are synced before the save returns.
void BM_SaveGameOnDisk(benchmark::State &state)
{
    testing::TempDirectory saves;
    CGame game(saves.Path() + "/save", true);
    for (auto _ : state)
    {
        if (game.Save("slot.dat"))
            state.SkipWithError("the save failed");
    }
}
BENCHMARK(BM_SaveGameOnDisk)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
