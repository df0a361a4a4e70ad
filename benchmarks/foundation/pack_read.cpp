// Opening and reading 4 KiB files: entries of one mounted archive of 10,000 entries against loose files.
#include "../../tests/foundation/PackArchiveWriter.h"
#include "../../tests/foundation/TempDirectory.h"
#include "files/CFile.h"
#include "files/CPackFile.h"
#include "files/CTavmerePackFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace tavmere;

namespace
{

constexpr int kEntries = 10000;
constexpr std::size_t kEntrySize = 4096;

// One scratch game directory for the whole run: "loose/eNNNNN.bin" files and "bench.pfs" holding the same
// contents as "packed\eNNNNN.bin".
class CBenchGame
{
public:
    CBenchGame()
    {
        std::filesystem::create_directory("loose");
        std::vector<testing::PackEntry> entries;
        entries.reserve(kEntries);
        for (int i = 0; i < kEntries; ++i)
        {
            std::string data(kEntrySize, static_cast<char>('a' + i % 26));
            testing::WriteFileBytes("loose/" + Stem(i), data);
            entries.push_back({"packed\\" + Stem(i), std::move(data)});
        }
        testing::WriteFileBytes("bench.pfs", testing::BuildPackArchive(testing::PACK_KIND::PF2, entries));
        for (int i = 0; i < kEntries; ++i)
        {
            m_packedNames.push_back("packed\\" + Stem(i));
            m_looseNames.push_back("loose\\" + Stem(i));
        }
        // An installed game's directories are settled; right after a change the host-path mapper reads a
        // directory again on every miss (file-system time stamps can be that coarse).
        std::this_thread::sleep_for(std::chrono::milliseconds(3200));
    }

    static std::string Stem(int i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "e%05d.bin", i);
        return name;
    }

    std::vector<std::string> m_packedNames;
    std::vector<std::string> m_looseNames;

private:
    // The current directory from before the constructor's body on, removed with the object.
    testing::TempDirectory m_dir;
};

CBenchGame &Game()
{
    static CBenchGame game;
    return game;
}

void ReadAll(benchmark::State &state, CFile &file, const std::vector<std::string> &names)
{
    std::vector<char> buffer(kEntrySize);
    int64_t bytes = 0;
    for (auto _ : state)
    {
        for (const std::string &name : names)
        {
            if (file.Open(name))
            {
                state.SkipWithError("an entry did not open");
                return;
            }
            bytes += file.Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
            file.Close();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
    state.SetBytesProcessed(bytes);
}

void BM_MountArchive(benchmark::State &state)
{
    Game();
    for (auto _ : state)
    {
        CPackFile::ClearCache();
        CPackFile file;
        benchmark::DoNotOptimize(file.LoadArchive("bench.pfs"));
    }
}

void BM_ReadPackedEntries(benchmark::State &state)
{
    CBenchGame &game = Game();
    CPackFile::ClearCache();
    CPackFile::SetCurrentArchivePath("bench.pfs");
    CTavmerePackFile file;
    ReadAll(state, file, game.m_packedNames);
}

void BM_ReadLooseFiles(benchmark::State &state)
{
    CBenchGame &game = Game();
    CTavmerePackFile file;
    ReadAll(state, file, game.m_looseNames);
}

void BM_ReadLooseFilesPlain(benchmark::State &state)
{
    CBenchGame &game = Game();
    CFile file;
    ReadAll(state, file, game.m_looseNames);
}

} // namespace

BENCHMARK(BM_MountArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPackedEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLooseFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLooseFilesPlain)->Unit(benchmark::kMillisecond);
