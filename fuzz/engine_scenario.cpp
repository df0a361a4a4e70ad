// Runs the fuzzer's input as the boot scenario of a whole engine: a CTavmere on a headless 320 x 240 window with the
// software renderer, driven for a bounded number of frames by a fake clock and synthetic keys, clicks and the wheel
// (Return or the left button at click waits; A, Shift, Ctrl held, the wheel, the right button, Space, F5 and Escape at
// fixed frames), then destroyed; every input starts afresh in an emptied scratch game folder under /tmp (or
// $TAVMERE_FUZZ_DIR).
//
// The demo's pictures are in the folder under image/. The first byte picks the character set (bit 0: Shift_JIS, else
// UTF-8) and the input method (bit 1: the mouse button instead of Return at click waits). The rest is main.iet; from
// the first line ";;macro" on it is macro.iet.
//
// The harness keeps the run inside the scratch folder and bounded; the engine itself is unchanged:
// - game, save and home folders point into the scratch folder;
// - "openbrowser" and "callnative" are replaced in this engine's tag table by handlers that only check their
//   arguments (no browser starts, no library loads), and the debug server never opens a port;
// - before the scenario loads, a Lua chunk takes away os.execute/remove/rename/exit/tmpname, io, package,
//   require, module, package.loadlib with its package, dofile, loadfile, debug, coroutine, newproxy and
//   string.dump, and makes load/loadstring refuse precompiled chunks;
// - nothing caps the blocks or the Lua instructions of an input, so that recursion and frames that never end
//   stay visible: each input has a wall-clock deadline, at which a watchdog raises the quit request, as a player
//   closing the window would. The engine must then end its frame (and any Lua loop) by itself; one that does not
//   is a finding by libFuzzer's -timeout, and a runaway that eats memory one by its -rss_limit_mb.
//
// Running it (corpus and artifact paths absolute: the harness changes the working directory):
//   fuzz/engine_scenario_seeds.sh /tmp/corpus
//   TAVMERE_FUZZ_DIR=/dev/shm SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp
//   build-fuzz/fuzz/fuzz_engine_scenario -jobs=3 -workers=3 -timeout=20 -rss_limit_mb=2048 -max_len=4096
//       -dict=$PWD/fuzz/engine_scenario.dict -artifact_prefix=/tmp/artifacts/ /tmp/corpus
// TAVMERE_FUZZ_LOG=1 prints the engine's log of each input (to see what a reproducer does).
#include "engine/CLua.h"
#include "engine/CStage.h"
#include "engine/CTavmere.h"
#include "files/CPackFile.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/TweenRegistry.h"
#include "platform/HostPath.h"
#include "platform/Input.h"
#include "platform/OpenUrl.h"
#include "platform/QuitRequest.h"
#include "script/CTavmereVariables.h"
#include "support/PlatformTestSupport.h"
#include "text/CFontRenderer.h"
#include "win32/CGameWindow.h"
#include "win32/CInput.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

namespace
{

using namespace tavmere;
namespace fs = std::filesystem;

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 240;
constexpr int FRAMES = 300;
constexpr uint32_t FRAME_MILLISECONDS = 16;
// Wall-clock time of one input before the watchdog asks the engine to quit.
constexpr auto INPUT_DEADLINE = std::chrono::milliseconds(1500);
constexpr int KEY_RBUTTON = 2, KEY_RETURN = 13, KEY_SHIFT = 16, KEY_CTRL = 17, KEY_ESCAPE = 27, KEY_SPACE = 32,
              KEY_A = 65, KEY_F5 = 0x74;

const char *const MACRO_MARK = "\n;;macro\n";

// Run once through the engine's Lua before the scenario loads.
const char *const LUA_SANDBOX = R"lua(
local rawLoadstring, rawLoad = loadstring, load
local function refuseBinary(text)
  return type(text) == "string" and text:sub(1, 1) == "\27"
end
loadstring = function(text, ...)
  if refuseBinary(text) then return nil, "harness: precompiled chunks are refused" end
  return rawLoadstring(text, ...)
end
load = function(reader, ...)
  if type(reader) ~= "string" and type(reader) ~= "function" then return nil, "harness: bad reader" end
  if type(reader) == "string" then return loadstring(reader, ...) end
  local parts = {}
  while true do
    local part = reader()
    if part == nil or part == "" then break end
    if type(part) ~= "string" then return nil, "harness: bad reader" end
    parts[#parts + 1] = part
  end
  return loadstring(table.concat(parts), ...)
end
string.dump = nil

os.execute, os.remove, os.rename, os.exit, os.tmpname = nil, nil, nil, nil, nil
io, package, require, module, dofile, loadfile, debug, coroutine, newproxy = nil, nil, nil, nil, nil, nil, nil, nil, nil
)lua";

// Raises the quit request once the input's deadline has passed, unless the input ended first.
class CWatchdog
{
public:
    CWatchdog()
        : m_thread([this] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, INPUT_DEADLINE, [this] { return m_finished; }))
              {
                  platform::SetQuitRequested(true);
              }
          })
    {}
    ~CWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

// A debug server that opens nothing.
class CNoDebugServer : public IDebugServer
{
public:
    void Open(int) override {}
    void Close() override {}
    void Step() override {}
};

// The engine with the harness's stand-ins; nothing of the engine's own behaviour changes.
class CHarnessEngine : public CTavmere
{
public:
    explicit CHarnessEngine(CGameWindow *window) : CTavmere(window)
    {
        GetDebugChannels().SetServer(std::make_unique<CNoDebugServer>());
        m_tagTable["openbrowser"] = [](CScriptBlock &block, bool) {
            (void)platform::IsWebUrl(block.GetAttribute("url"));
        };
        m_tagTable["callnative"] = [this](CScriptBlock &block, bool) {
            // What a library that cannot be loaded gives.
            m_variables->SetString(block.GetAttribute("result"), "");
        };
    }
};

struct CScratch
{
    std::string path;
};

const CScratch &Scratch()
{
    static const CScratch scratch = [] {
        // TAVMERE_FUZZ_DIR may name a memory file system, where the engine's syncs after saving cost nothing.
        const char *base = std::getenv("TAVMERE_FUZZ_DIR");
        std::string pattern =
            std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/tavmere-fuzz-engine-XXXXXX";
        const char *made = mkdtemp(&pattern[0]);
        if (made == nullptr)
        {
            std::abort();
        }
        CScratch s{made};
        // Everything the engine might find through the environment stays below the scratch folder.
        setenv("HOME", s.path.c_str(), 1);
        setenv("XDG_DATA_HOME", (s.path + "/.data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (s.path + "/.config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (s.path + "/.cache").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (chdir(s.path.c_str()) != 0)
        {
            std::abort();
        }
        return s;
    }();
    return scratch;
}

void EmptyFolder(const std::string &path)
{
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator(path, ignored))
    {
        fs::remove_all(entry.path(), ignored);
    }
}

void WriteFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    const CScratch &scratch = Scratch();
    // A scenario may have changed the working directory's contents (saves, copies) or left it.
    if (chdir(scratch.path.c_str()) != 0)
    {
        std::abort();
    }
    EmptyFolder(scratch.path);
    // Names found in the previous input's folder are forgotten with it.
    CPackFile::ClearCache();
    ClearHostPathCache();
    std::error_code ignored;
    fs::create_directories(scratch.path + "/save", ignored);
    // The demo's pictures, so that layers, glyphs and transitions have something to show.
    fs::copy(fs::path(TAVMERE_DEMO_DIR) / "image", scratch.path + "/image", fs::copy_options::recursive, ignored);

    const bool sjis = (data[0] & 1) != 0;
    const bool mouse = (data[0] & 2) != 0;
    std::string main(reinterpret_cast<const char *>(data + 1), size - 1);
    std::string macro;
    const size_t mark = main.find(MACRO_MARK);
    if (mark != std::string::npos)
    {
        macro = main.substr(mark + std::strlen(MACRO_MARK));
        main.resize(mark + 1);
    }
    WriteFile(scratch.path + "/main.iet", main);
    if (mark != std::string::npos)
    {
        WriteFile(scratch.path + "/macro.iet", macro);
    }

    test::CFakeClock clock;
    test::CScopedClock scopedClock(clock);
    test::CFakeMetrics metrics;
    metrics.desktop = {4000, 3000};
    test::CScopedMetrics scopedMetrics(metrics);
    platform::ResetKeyStates();
    CFontRenderer::ResetGlyphCache();

    CDynamicVariables &board = *CDynamicVariables::GetInstance();
    board.SetString("GameDataPath", scratch.path);
    board.SetString("SaveDataPath", scratch.path + "/save");
    board.SetInt("ini.Width", SCREEN_WIDTH);
    board.SetInt("ini.Height", SCREEN_HEIGHT);
    board.SetBool("ini.ForceSoftwareRender", true);
    board.SetString("ini.Boot", "main.iet");
    board.SetString("ini.Charset", sjis ? "" : "UTF-8");
    board.SetInt("ini.DebugMode", 2);
    board.SetInt("ini.DebugLevel", TRACE);

    {
        auto window = std::make_unique<CGameWindow>();
        if (window->Create(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 1, "TavmereFuzz", "", platform::WS_POPUP,
                           platform::SW_SHOW, nullptr) != 0)
        {
            std::abort();
        }
        platform::SetForegroundWindow(window->GetHwnd());
        CInput *input = CInput::CreateInstance(window->GetHwnd());
        auto engine = std::make_unique<CHarnessEngine>(window.get());

        if (engine->GetLua().RunChunk(LUA_SANDBOX))
        {
            std::abort();
        }
        platform::SetQuitRequested(false);
        CWatchdog watchdog;

        if (!engine->Boot())
        {
            auto frame = [&](uint32_t step) {
                clock.now += step;
                TweenRegistryUpdate(clock.now);
                test::PumpMessages();
                input->Update(clock.now);
                engine->Update(clock.now);
            };
            auto tap = [&](int key) {
                platform::SetKeyDown(key, true);
                frame(FRAME_MILLISECONDS);
                platform::SetKeyDown(key, false);
                frame(FRAME_MILLISECONDS);
            };
            for (int i = 0; i < FRAMES && engine->GetStatus() != CCaret::STATUS::END && !platform::IsQuitRequested();
                 ++i)
            {
                if (i == 40)
                {
                    tap(KEY_A);
                }
                else if (i == 80)
                {
                    tap(KEY_SHIFT);
                }
                else if (i >= 120 && i < 140)
                {
                    platform::SetKeyDown(KEY_CTRL, i < 139);
                    frame(FRAME_MILLISECONDS);
                }
                else if (i == 160 || i == 161)
                {
                    input->SetWheel(i == 160);
                    frame(FRAME_MILLISECONDS);
                }
                else if (i == 200 || i == 220 || i == 240 || i == 260)
                {
                    // The right button (right-click scenario, hiding), Space, the reload key and Escape.
                    tap(i == 200 ? KEY_RBUTTON : i == 220 ? KEY_SPACE : i == 240 ? KEY_F5 : KEY_ESCAPE);
                }
                else if (engine->GetStatus() == CCaret::STATUS::CLICK_WAIT && i % 4 == 0)
                {
                    if (mouse)
                    {
                        platform::POINT point{SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2};
                        platform::ClientToScreen(window->GetHwnd(), point);
                        platform::SetCursorScreenPos(point);
                        tap(platform::VK_LBUTTON);
                    }
                    else
                    {
                        tap(KEY_RETURN);
                    }
                }
                else
                {
                    frame(FRAME_MILLISECONDS);
                }
                if (i % 10 == 0 && engine->GetServices().stage)
                {
                    engine->GetServices().stage->Draw();
                }
            }
        }
        // TAVMERE_FUZZ_LOG=1 shows what a reproducer did.
        if (std::getenv("TAVMERE_FUZZ_LOG") != nullptr)
        {
            std::fputs(engine->GetServices().log.GetDebuggerText().c_str(), stderr);
        }
        // As tests tear down: the glyph atlas before the renderer it may belong to, then the engine and window.
        CFontRenderer::ResetGlyphCache();
        engine.reset();
        window.reset();
        CInput::ReleaseInstance();
        TweenRegistryClear();
    }
    CDynamicVariables::ReleaseInstance();
    platform::ResetKeyStates();
    return 0;
}
