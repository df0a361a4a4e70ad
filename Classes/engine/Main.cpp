// The program's entry point: the executable's own path and the command line, then the start-up of the game.
//
// Usage: tavmere [game folder] [switches]. Without a game folder the executable's folder holds the game.
// Setting TAVMERE_FRAME_STATS to a number of seconds prints the time to the first frame and the frame-pacing
// figures after that many seconds (or when the game ends earlier) and closes the window. Setting
// TAVMERE_PACK_KEY to 40 hex digits reads "pf3" archives made with that key instead of the built-in one.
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
        if (std::strcmp(argv[i], "--help") == 0)
        {
            std::printf("usage: tavmere [game folder] [switches]\n");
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
