// The command line's help and version texts, and the check that a game is there to run.
#include "engine/Usage.h"

#include "files/CTavmerePackFile.h"

namespace tavmere
{

namespace
{

// The program's own version, shown by VersionText beside ENGINE_VERSION, the number scripts read.
const char *const PROGRAM_VERSION = "0.9";

} // namespace

const char *UsageLine()
{
    return "usage: tavmere [game folder] [-fsr] [--help] [--version]\n";
}

std::string HelpText()
{
    std::string text = UsageLine();
    // The adjacent literals join into one string appended after the usage line, so the help opens
    // with exactly what UsageLine prints.
    text += "\n"
            "Runs the game in the game folder: its \"system.ini\", its boot scenario (\"main.iet\" unless\n"
            "\"system.ini\" names another) and the rest of its files, loose or in a pack archive (\"root.pfs\" or\n"
            "the executable's name with \".pfs\", and their numbered patch archives). Without a game folder the\n"
            "executable's own folder holds the game.\n"
            "\n"
            "Switches (\"-name\" or \"/name\", an optional value after a blank):\n"
            "  -fsr             draw with the software renderer, never OpenGL\n"
            "  -s, -p           screen-saver start and preview, when \"system.ini\" sets SCREEN_SAVER=1\n"
            "  --help           this text\n"
            "  --version        the version\n"
            "Other switches are kept for the game's scripts.\n"
            "\n"
            "Environment:\n"
            "  TAVMERE_RENDERER=software|gpu   force a renderer (otherwise OpenGL when it is hardware-accelerated)\n"
            "  TAVMERE_FRAME_MEMORY=window|own the software renderer draws into the window's memory or into its\n"
            "                                  own buffer, copied to the window (otherwise the window's; headless its "
            "own)\n"
            "  TAVMERE_DRAW_THREADS=<1-16>     most threads that share a software frame that one thread would not\n"
            "                                  draw in time (otherwise one less than the processors, at most 3;\n"
            "                                  1: the game's thread alone)\n"
            "  TAVMERE_FRAME_STATS=<seconds>   measure frame pacing for that long, print the figures and close\n"
            "                                  (0: close right after the first frame, to time a start)\n"
            "  TAVMERE_PACK_KEY=<40 hex digits> read \"pf3\" archives made with another key\n"
            "  XDG_DATA_HOME                   where saves go when \"system.ini\" names a special folder\n"
            "  SDL_VIDEODRIVER=dummy, SDL_AUDIODRIVER=dummy   run without a display or a sound card\n"
            "\n"
            "Log lines of the error level always go to standard error; \"DEBUG_MODE=1\" in \"system.ini\" prints\n"
            "the whole log (up to \"DEBUG_LEVEL\") on standard output.\n";
    return text;
}

std::string VersionText()
{
    // With the values here this gives "tavmere 0.9 (engine 1755)" and a newline.
    return std::string("tavmere ") + PROGRAM_VERSION + " (engine " + std::to_string(ENGINE_VERSION) + ")\n";
}

bool GameIsPresent(const std::string &bootScenario)
{
    CTavmerePackFile file;
    // Open follows CFile::Open's convention, where false means the file opened. So the name is
    // tried as written and, only if that fails, with ".iet" added. For example, a boot setting of
    // "main" finds "main.iet" on the second try.
    if (!file.Open(bootScenario) || !file.Open(bootScenario + ".iet"))
    {
        // Reached only once one of the names has opened, so the handle is released before
        // answering.
        file.Close();
        // Either spelling opening is enough to count the game as present.
        return true;
    }
    // Neither the name nor the name with ".iet" opened, loose or from the archive.
    return false;
}

} // namespace tavmere
