// Large software draws split into bands of rows that the drawing threads make side by side. Each pixel is still
// made by the same arithmetic, so a frame is the same byte for byte with one thread or many.
#pragma once

#include <cstdint>
#include <type_traits>

namespace tavmere
{

// Draws rows [first, end) of a job; bands never share a row.
using BandFunction = void (*)(void *context, int64_t first, int64_t end);

// Calls draw over the rows [0, rows) of a job that writes rows [top, top + rows) of its target, and returns once
// every row is made: in bands on the drawing threads when the job (rows x rowPixels) is large enough to pay for
// handing it out and the frame is shared (EndDrawFrame), otherwise on the calling thread alone. Target rows are dealt
// to the threads in fixed stripes, so that a row is drawn by the same thread draw after draw and stays in that
// processor's cache. A call made while another thread's job runs, or from inside a band, also runs on the calling
// thread.
void DrawBandsWith(int64_t top, int64_t rows, int64_t rowPixels, BandFunction draw, void *context);

template <typename TDraw> void DrawInBands(int64_t top, int64_t rows, int64_t rowPixels, TDraw &&draw)
{
    using TFunction = std::remove_reference_t<TDraw>;
    DrawBandsWith(
        top, rows, rowPixels,
        [](void *context, int64_t first, int64_t end) { (*static_cast<TFunction *>(context))(first, end); },
        const_cast<void *>(static_cast<const void *>(&draw)));
}

// Ends a frame: the next one is shared among the threads only when this one's large draws added up to enough
// pixels to pay for waking them. Until the first frame ends, large draws are shared.
void EndDrawFrame();
bool DrawFramesAreShared();

// The threads that draw a large job, the calling one included: 1 draws everything on the calling thread. The
// default is one less than the processor count (one is left to the display server), at most 3 (blending is bound
// by memory, which more threads do not widen), or TAVMERE_DRAW_THREADS when set (1 to 16). Changing it waits for
// no job: call it between frames.
int GetDrawThreads();
void SetDrawThreads(int threads);

} // namespace tavmere
