// Short English glosses of the engine's fixed messages, added to the lines a game's author reads on standard
// error; the log itself keeps the messages as they are.
#pragma once

#include <string>

namespace tavmere
{

// The gloss of the fixed messages a UTF-8 line carries (several joined by ": "), or "" when it carries none.
std::string MessageGloss(const std::string &line);

// The text with each of its lines that carries a fixed message followed by " (gloss)".
std::string WithMessageGloss(const std::string &text);

} // namespace tavmere
