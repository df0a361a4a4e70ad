// The program's entry point: reads the command line and starts the engine.
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0)
        {
            std::printf("usage: tavmere [game directory] [switches]\n");
            return 0;
        }
    }
    return 0;
}
