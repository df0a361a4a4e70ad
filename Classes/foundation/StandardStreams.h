// The engine's writes to standard output and standard error: a stream whose reader went away (a pipe closed, "| head")
// is given up for the rest of the run instead of ending it.
#pragma once

#include <string>

namespace tavmere
{

// Writes text to standard output (or error) and flushes it, from any thread. A write that fails (the reader of a
// pipe gone, a full disk) ends the writing there: the stream's later text is dropped unwritten, and the engine runs
// on. Whether the text was written.
bool WriteStandardOutput(const std::string &text);
bool WriteStandardError(const std::string &text);

// Whether a write to the stream has failed this run (nothing more is written there).
bool IsStandardOutputGone();
bool IsStandardErrorGone();

// Clears both streams' failure (tests).
void ResetStandardStreams();

} // namespace tavmere
