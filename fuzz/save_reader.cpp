// Feeds arbitrary bytes to the save-file reader as any kind of save: the header checks, the check of a whole
// game save, the reboot, the self-repair and the replay of its records. The engine's tags are replaced by ones
// that only read their parameters, so that replayed records cannot write, delete or open anything. Damaged
// input must be refused or read without reading out of bounds, allocating beyond its size or hanging.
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
        m_debuggerText.clear();
        m_alreadyRead.clear();
        m_variables->Erase("");
    }
};

CFuzzEngine &Engine()
{
    static CFuzzEngine *engine = [] {
        char pattern[] = "/tmp/tavmere-fuzz-save-XXXXXX";
        const char *directory = mkdtemp(pattern);
        if (directory == nullptr || chdir(directory) != 0)
            std::abort();
        const std::string game = directory;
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
        made->SetDebugMode(2);
        made->SetDebugLevel(CTavmere::TRACE);
        made->Boot();
        return made;
    }();
    return *engine;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CFuzzEngine &engine = Engine();
    engine.Reset();
    auto bytes = std::make_shared<CMemory>(data, static_cast<uint32_t>(size));
    engine.GetSaveData().LoadBytes("fuzz.dat", bytes);
    return 0;
}
