// Large software draws split into bands of rows that the drawing threads make side by side. Each pixel is still
// made by the same arithmetic, so a frame is the same byte for byte with one thread or many.
#pragma once

#include <cstdint>
#include <type_traits>

namespace tavmere
{

// Draws rows [first, end) of a job; bands never share a row.
using BandFunction = void (*)(void *context, int64_t first, int64_t end);

// A large job shared among the threads is drawn a stripe of the target at a time, rows [32 n, 32 n + 32): each band
// lies inside one stripe. So is a large job drawn on one thread that draws at least DRAW_DEEP_ROW_PIXELS a row (a
// frame replayed many layers deep): a stripe of a 1280-pixel target stays in the processor's own cache while every
// draw of the frame is made in it. Any other job (one layer deep, too small to share, or made inside another job's
// band) is drawn in one band, which costs a frame of small draws (a text page) nothing in cutting them up.
constexpr int64_t DRAW_STRIPE_ROWS = 32;
constexpr int64_t DRAW_DEEP_ROW_PIXELS = 4096;

// Calls draw over the rows [0, rows) of a job that writes rows [top, top + rows) of its target, and returns once
// every row is made: in bands on the drawing threads when the job (rows x rowPixels, the pixels it draws) is large
// enough to pay for handing it out and the frame is shared (EndDrawFrame), otherwise on the calling thread alone.
// The threads take the job's stripes one at a time, so that a thread the system does not run holds up no more than
// the stripe it took. Any thread may call it, several at once: a call made while another thread's job runs, or
// from inside a band (a draw the job makes), runs on the calling thread.
void DrawBandsWith(int64_t top, int64_t rows, int64_t rowPixels, BandFunction draw, void *context);

template <typename TDraw> void DrawInBands(int64_t top, int64_t rows, int64_t rowPixels, TDraw &&draw)
{
    using TFunction = std::remove_reference_t<TDraw>;
    DrawBandsWith(
        top, rows, rowPixels,
        [](void *context, int64_t first, int64_t end) { (*static_cast<TFunction *>(context))(first, end); },
        const_cast<void *>(static_cast<const void *>(&draw)));
}

// Ends a frame (the renderer calls it once the frame is drawn) and decides the next one from what this one's large
// draws took. A frame is shared among the threads only when one thread would not draw it in time: when drawing the
// frames just before cost more than about half of the frame's budget (SetDrawFrameBudget) in processor time, or,
// when the game is not paced, when its large draws added up to enough pixels to pay for waking the threads. Frames
// whose parts keep coming back late (the other threads were not running: a loaded machine) are shared among fewer
// threads, down to none; one more is tried again now and then. Every three seconds of the engine's clock, frames
// that would be shared are drawn for a while in blocks on the calling thread alone and shared, each measured from its
// start (the frame before's end, or the pace given, whichever came later) to its end by the system's clock; until the
// next time the frames go to one thread only where its frames took clearly less. Where the shared frames come sooner
// than the processor time one thread takes for a frame, one thread could not give them sooner: the blocks on one
// thread stop once they have measured that time, and come every twelve seconds only. Until the first frame ends, and
// then until that is first measured, large draws are shared.
void EndDrawFrame();
bool DrawFramesAreShared();
// The threads the next frame is drawn on, the calling one included: 1 when it is not shared.
int GetDrawThreadsInUse();
// The time a frame's drawing may take for the game to keep its pace, in microseconds (the frame loop tells it every
// frame); 0, the start, when frames are not paced (a skip, a measurement drawing as fast as it can). Takes effect
// when the frame being drawn ends. EndDrawFrame, SetDrawFrameBudget and SetDrawThreads are called from the game's
// thread.
void SetDrawFrameBudget(int64_t microseconds);
int64_t GetDrawFrameBudget();

// The threads that draw a large job, the calling one included: 1 draws everything on the calling thread. The
// default is one less than the processors the process may use (one is left to the display server; a container's CPU
// quota counts, platform/Processors.h), at most 3 (blending is bound by memory, which more threads do not widen), or
// TAVMERE_DRAW_THREADS when set (1 to 16): the most a frame is shared among. Changing it waits for no job (call it
// between frames) and starts the sharing afresh.
int GetDrawThreads();
void SetDrawThreads(int threads);

} // namespace tavmere
