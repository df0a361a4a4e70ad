// Shared by the benchmarks that run a whole game: a scratch folder made current for the game's files, a headless
// window of the game's size on a desktop large enough for it, and the engine on the software renderer, set to boot
// "main.iet" of that folder.
#pragma once

#include "../../tests/foundation/TempDirectory.h"
#include "LargeDesktop.h"

#include "engine/CTavmere.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/TweenRegistry.h"
#include "win32/CGameWindow.h"
#include "win32/CInput.h"

#include <cstdlib>
#include <memory>

namespace tavmere
{

struct CHeadlessEngine
{
    // First, so that it is made current before the game's files are written and removed after the engine.
    testing::TempDirectory folder;
    CLargeDesktop desktop;
    std::unique_ptr<CGameWindow> window;
    std::unique_ptr<CTavmere> engine;
    CInput *input = nullptr;

    // False when the window cannot be made; the engine is built but not booted.
    bool Make(int width, int height, const char *title)
    {
        if (std::getenv("SDL_VIDEODRIVER") == nullptr)
            setenv("SDL_VIDEODRIVER", "dummy", 1);
        platform::SetDisplayMetrics(&desktop);
        CDynamicVariables &board = *CDynamicVariables::GetInstance();
        board.SetInt("ini.Width", width);
        board.SetInt("ini.Height", height);
        board.SetBool("ini.ForceSoftwareRender", true);
        board.SetString("ini.Boot", "main.iet");
        window = std::make_unique<CGameWindow>();
        if (window->Create(0, 0, width, height, 1, title, "", platform::WS_POPUP, platform::SW_SHOW, nullptr) != 0)
            return false;
        input = CInput::CreateInstance(window->GetHwnd());
        engine = std::make_unique<CTavmere>(window.get());
        return true;
    }

    // One frame as the main window runs it: tweens, input, the engine, the drawing.
    void Frame(uint32_t now)
    {
        TweenRegistryUpdate(now);
        input->Update(now);
        engine->Update(now);
        engine->Draw();
    }

    // The engine, the input, the window and the desktop go, in that order, then the settings and the tweens.
    void Release()
    {
        engine.reset();
        CInput::ReleaseInstance();
        input = nullptr;
        window.reset();
        platform::SetDisplayMetrics(nullptr);
        CDynamicVariables::ReleaseInstance();
        TweenRegistryClear();
    }

    ~CHeadlessEngine() { Release(); }
};

} // namespace tavmere
