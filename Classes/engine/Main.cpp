// The program's entry point: the executable's own path and the command line, then the start-up of the game.
//
// Usage: tavmere [game folder] [switches]; "tavmere --help" says what the switches and environment switches are.
#include "engine/Usage.h"
#include "engine/WinMain.h"
#include "platform/AudioDevice.h"
#include "platform/Paths.h"
#include "platform/Window.h"
#include "win32/CommandLine.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            std::fputs(tavmere::HelpText().c_str(), stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0)
        {
            std::fputs(tavmere::VersionText().c_str(), stdout);
            return 0;
        }
    }
    const std::string commandLine = tavmere::BuildCommandLine(argc - 1, argv + 1);
    const int result =
        tavmere::WinMain(tavmere::platform::GetExecutablePath(), commandLine, tavmere::platform::SW_SHOWNORMAL);
    // SDL's audio thread must not outlive the mixer it feeds from.
    tavmere::platform::CloseAudioDevice();
    tavmere::platform::Shutdown();
    return result;
}
