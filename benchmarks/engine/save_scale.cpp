// Saving and loading a game as a long novel grows it: a million blocks marked read over 200 scenario files
// (about 4 MB of marks in "saveg.dat"), 100,000 game variables, or 100,000 "s." variables in "system.dat". Each
// save is what the "save" tag does (the game save, then the global and system files, forced), each load what the
// "load" tag does (the global and system files, forced, then the game save read back over a rebooted engine).
// The files go to a folder in memory (/dev/shm), so that the disk's sync time stays out of the figures.
#include "../../tests/foundation/TempDirectory.h"
#include "engine/CSaveData.h"
#include "engine/CTavmere.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/CMemory.h"
#include "foundation/CSerializer.h"
#include "script/CTavmereVariables.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

using namespace tavmere;

namespace
{

enum LOAD : int64_t
{
    // Three variables and no marks: what a save costs anyway.
    SMALL = 0,
    READ_MARKS = 1,
    GAME_VARIABLES = 2,
    SYSTEM_VARIABLES = 3,
};

constexpr int MARKED_FILES = 200;
constexpr int MARKS_PER_FILE = 5000;
constexpr int VARIABLES = 100000;
// The lines of the running scenario: every save after one more step has a new block to mark.
constexpr int SCENARIO_LINES = 20000;

std::string MemoryFolder()
{
    return "/dev/shm/tavmere-bench-scale-" + std::to_string(::getpid());
}

// A route's marks: runs of 40 blocks read, then 10 of a branch not taken, in each of the files.
void WriteReadMarks(const std::string &path)
{
    std::map<std::string, std::vector<int32_t>> marks;
    for (int file = 0; file < MARKED_FILES; ++file)
    {
        std::vector<int32_t> &blocks = marks["chapter" + std::to_string(file) + ".iet"];
        for (int32_t index = 0; static_cast<int>(blocks.size()) < MARKS_PER_FILE; ++index)
        {
            if (index % 50 < 40)
                blocks.push_back(index);
        }
    }
    CSerializer archive(true);
    archive.WriteContainer(marks, CSaveData::FIELD_GLOBAL_ALREADY_READ);
    archive.WriteContainer(std::vector<std::pair<std::string, std::string>>(), CSaveData::FIELD_GLOBAL_VARIABLES);
    const std::shared_ptr<CMemory> bytes = archive.GetBuffer();
    std::ofstream out(path, std::ios::binary);
    const char header[8] = {'B', 'O', 'W', 'G', static_cast<char>(0xE8), 3, 0, 0};
    out.write(header, sizeof(header));
    out.write(reinterpret_cast<const char *>(bytes->GetData()), bytes->GetSize());
}

// Bytes the heap holds allocated.
double HeapBytes()
{
    return static_cast<double>(mallinfo2().uordblks);
}

class CGame
{
public:
    explicit CGame(int64_t load)
    {
        std::filesystem::remove_all(MemoryFolder());
        std::filesystem::create_directories(MemoryFolder());
        CDynamicVariables &board = *CDynamicVariables::GetInstance();
        board.SetString("GameDataPath", m_directory.Path());
        board.SetString("SaveDataPath", MemoryFolder());
        board.SetString("ini.Boot", "main.iet");
        board.SetString("ini.Charset", "utf-8");
        std::string scenario;
        for (int i = 0; i < SCENARIO_LINES; ++i)
            scenario += "[var name=t.step data=" + std::to_string(i) + "]\n";
        m_directory.Write("main.iet", scenario + "[stop]\n");
        if (load == READ_MARKS)
            WriteReadMarks(MemoryFolder() + "/saveg.dat");
        const double before = HeapBytes();
        engine.Boot();
        heapGrowth = HeapBytes() - before;
        engine.RunStep();
        CTavmereVariables &variables = engine.GetVariables();
        for (int i = 0; i < (load == GAME_VARIABLES || load == SYSTEM_VARIABLES ? VARIABLES : 3); ++i)
        {
            const std::string name = (load == SYSTEM_VARIABLES ? "s.flag" : "flag") + std::to_string(i);
            if (i % 4 == 0)
                variables.SetString(name, "route " + std::to_string(i) + " seen");
            else
                variables.SetInt(name, i * 7);
        }
    }

    ~CGame()
    {
        CDynamicVariables::ReleaseInstance();
        std::filesystem::remove_all(MemoryFolder());
    }

    // The "save" tag.
    bool Save()
    {
        CSaveData &save = *engine.GetServices().saveData;
        const bool failed = save.SaveGame("slot.dat", true);
        return save.SaveSystemData(true) || failed;
    }

    // The "load" tag.
    bool Load()
    {
        CSaveData &save = *engine.GetServices().saveData;
        save.SaveSystemData(true);
        return save.Load("slot.dat");
    }

    void Report(benchmark::State &state)
    {
        for (const char *file : {"slot.dat", "saveg.dat", "system.dat"})
        {
            const std::string path = MemoryFolder() + "/" + file;
            state.counters[std::string(file) + " bytes"] =
                std::filesystem::exists(path) ? static_cast<double>(std::filesystem::file_size(path)) : 0.0;
        }
        state.counters["boot heap growth"] = heapGrowth;
    }

    testing::TempDirectory m_directory;
    CTavmere engine{nullptr};
    double heapGrowth = 0;
};

void ScaleArguments(benchmark::internal::Benchmark *benchmark)
{
    benchmark->ArgName("load");
    for (int64_t load : {SMALL, READ_MARKS, GAME_VARIABLES, SYSTEM_VARIABLES})
        benchmark->Arg(load);
    benchmark->Unit(benchmark::kMillisecond);
}

// Saves of an unchanged game, or each after one more block was read (the marks have changed).
void SaveLoop(benchmark::State &state, bool stepBetween)
{
    CGame game(state.range(0));
    game.Save();
    for (auto _ : state)
    {
        if (stepBetween)
            game.engine.RunStep();
        if (game.Save())
            state.SkipWithError("the save failed");
    }
    game.Report(state);
}

void BM_SaveAgain(benchmark::State &state)
{
    SaveLoop(state, false);
}
BENCHMARK(BM_SaveAgain)->Apply(ScaleArguments);

void BM_SaveAfterStep(benchmark::State &state)
{
    SaveLoop(state, true);
}
BENCHMARK(BM_SaveAfterStep)->Apply(ScaleArguments);

void BM_Load(benchmark::State &state)
{
    CGame game(state.range(0));
    game.Save();
    for (auto _ : state)
    {
        if (game.Load())
            state.SkipWithError("the load failed");
    }
    if (state.range(0) == GAME_VARIABLES && game.engine.GetVariables().GetInt("flag99999") != 99999 * 7)
        state.SkipWithError("the variables did not come back");
    if (state.range(0) == SYSTEM_VARIABLES && game.engine.GetVariables().GetInt("s.flag99999") != 99999 * 7)
        state.SkipWithError("the system variables did not come back");
    // A save after the loads changes nothing in the global and system files: 0 when neither is written again.
    const std::string system = MemoryFolder() + "/system.dat";
    const std::string global = MemoryFolder() + "/saveg.dat";
    const auto systemBefore = std::filesystem::last_write_time(system);
    const auto globalBefore = std::filesystem::last_write_time(global);
    ::usleep(20000); // past the file system's time grain, so that a write shows
    game.Save();
    state.counters["files written by the save after"] =
        double(std::filesystem::last_write_time(system) != systemBefore) +
        double(std::filesystem::last_write_time(global) != globalBefore);
    game.Report(state);
}
BENCHMARK(BM_Load)->Apply(ScaleArguments);

// The start of a game: the global and system files read into a new engine.
void BM_Boot(benchmark::State &state)
{
    CGame game(state.range(0));
    game.Save();
    for (auto _ : state)
    {
        if (game.engine.Boot())
            state.SkipWithError("the boot failed");
    }
    game.Report(state);
}
BENCHMARK(BM_Boot)->Apply(ScaleArguments);

} // namespace
