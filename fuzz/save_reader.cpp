// Feeds arbitrary bytes to the save-file reader as any kind of save: the header checks, the check of a whole
// game save, the reboot, the self-repair and the replay of its records. The engine's tags are replaced by ones
// that only read their parameters, so that replayed records cannot write, delete or open anything. Damaged
// input must be refused or read without reading out of bounds, allocating beyond its size or hanging. Run it with
// inputs of several MiB and an RSS limit, so that a reader that builds far more than the file holds is a finding:
//   build-fuzz/fuzz/fuzz_save_reader -jobs=1 -max_len=6291456 -rss_limit_mb=1024 -timeout=30 /tmp/save-corpus
#include "engine/CSaveData.h"
#include "engine/CTavmere.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/CMemory.h"
#include "script/CTavmereVariables.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

using namespace tavmere;

namespace
{

class CFuzzEngine : public CTavmere
{
public:
    CFuzzEngine() : CTavmere(nullptr)
    {
        for (auto &tag : m_tagTable)
        {
            tag.second = [](CScriptBlock &block, bool) {
                size_t total = 0;
                for (const auto &attribute : block.GetAttributes())
                    total += attribute.first.size() + attribute.second.size();
                (void)total;
            };
        }
    }

    void Reset()
    {
        m_log.GetDebuggerText().clear();
        m_alreadyRead.Clear();
        m_variables->Erase("");
    }
};

// The game's folder: the working directory while an input runs (libFuzzer's own paths are relative to the
// folder it was started in).
const std::string &GameFolder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/tavmere-fuzz-save-XXXXXX";
        const char *made = mkdtemp(pattern);
        if (made == nullptr)
            std::abort();
        return std::string(made);
    }();
    return folder;
}

CFuzzEngine &Engine()
{
    static CFuzzEngine *engine = [] {
        const std::string &game = GameFolder();
        std::FILE *main = std::fopen("main.iet", "wb");
        std::fputs("[var name=a data=1]\n[call file=sub.iet]\n[stop]\n", main);
        std::fclose(main);
        std::FILE *sub = std::fopen("sub.iet", "wb");
        std::fputs("[stop]\n[return]\n", sub);
        std::fclose(sub);
        CDynamicVariables &board = *CDynamicVariables::GetInstance();
        board.SetString("GameDataPath", game);
        board.SetString("SaveDataPath", game);
        board.SetString("ini.Boot", "main.iet");
        board.SetInt("ini.DebugMode", 2);
        board.SetInt("ini.DebugLevel", 3);
        auto *made = new CFuzzEngine();
        made->GetServices().log.SetDebugMode(2);
        made->GetServices().log.SetDebugLevel(TRACE);
        made->Boot();
        return made;
    }();
    return *engine;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char started[4096];
    if (getcwd(started, sizeof(started)) == nullptr || chdir(GameFolder().c_str()) != 0)
        std::abort();
    CFuzzEngine &engine = Engine();
    engine.Reset();
    auto bytes = std::make_shared<CMemory>(data, static_cast<uint32_t>(size));
    engine.GetServices().saveData->LoadBytes("fuzz.dat", bytes);
    if (chdir(started) != 0)
        std::abort();
    return 0;
}
