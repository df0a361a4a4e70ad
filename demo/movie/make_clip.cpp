// Makes the demo's movie "clip.mpg" with FFmpeg's own encoders: two seconds of MPEG-1 at 320 x 240, colour bars
// that slide across a dark field while a square grows. It is silent: the game's music goes on under it. Built as the
// target tavmere_make_demo_clip; run it with the output path, the output is committed.
#include "support/ClipWriter.h"

#include <cmath>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s output.mpg\n", argv[0]);
        return 2;
    }
    tavmere::test::CClipSpec spec;
    spec.muxer = "mpeg";
    spec.videoEncoder = "mpeg1video";
    spec.width = 320;
    spec.height = 240;
    spec.fps = 25;
    spec.frames = 50;
    spec.qscale = 6;
    spec.paint = [](int i, AVFrame *frame) {
        const int w = frame->width, h = frame->height;
        const int size = 20 + i * 3;
        for (int y = 0; y < h; ++y)
        {
            uint8_t *luma = frame->data[0] + y * frame->linesize[0];
            for (int x = 0; x < w; ++x)
            {
                const bool square = std::abs(x - w / 2) < size / 2 && std::abs(y - h / 2) < size / 2;
                const int bar = ((x + i * 6) / 40) % 4;
                luma[x] = square ? 200 : static_cast<uint8_t>(y > h * 3 / 4 ? 60 + bar * 40 : 30);
            }
        }
        for (int y = 0; y < (h + 1) / 2; ++y)
        {
            uint8_t *u = frame->data[1] + y * frame->linesize[1];
            uint8_t *v = frame->data[2] + y * frame->linesize[2];
            for (int x = 0; x < (w + 1) / 2; ++x)
            {
                const int bar = ((x * 2 + i * 6) / 40) % 4;
                const bool low = y * 2 > h * 3 / 4;
                u[x] = static_cast<uint8_t>(low ? 128 + (bar - 2) * 30 : 150);
                v[x] = static_cast<uint8_t>(low ? 128 - (bar - 1) * 30 : 110);
            }
        }
    };
    const std::string error = tavmere::test::WriteClip(argv[1], spec);
    if (!error.empty())
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
