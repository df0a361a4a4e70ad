// The names of the engine's numbers: the key roles, the log levels, the stored event blocks and the log's sizes.
// They live in namespace tavmere, so that the engine's members and the rest of the engine use them bare
// (DECIDE, ERROR, EVENT_HIDE_IN ...), and a file that needs only them includes only this header.
#pragma once

#include <cstddef>

namespace tavmere
{

// Numbered actions the key configuration binds keys to (the "keyconfig" tag's role= numbers).
enum KEY_ROLE : int
{
    DECIDE = 0,
    CANCEL = 1,
    RCLICK_LEAVE = 2,
    HIDE = 3,
    UNHIDE = 4,
    BACKLOG_OPEN = 5,
    BACKLOG_CLOSE = 6,
    BACKLOG_UP = 7,
    BACKLOG_DOWN = 8,
    AUTOMODE_ON = 9,
    AUTOMODE_STOP = 10,
    AUTOMODE_STOP_NOCLICK = 11,
    SKIP_ON = 12,
    SKIP_STOP = 13,
    CONTROL_SKIP = 14,
};

// The levels of the engine's log: a line is written when the debug mode is on and its level is at most the
// debug level. (The subsystems' log in foundation/Log.h numbers its levels the same way.)
enum ENGINE_LOG_LEVEL : int
{
    ALWAYS = 0,
    ERROR = 1,
    WARNING = 2,
    TRACE = 3,
};

// The ten stored event blocks, in the order of the engine's mode event handlers (CEventHandlers::modes).
enum EVENT_BLOCK : int
{
    EVENT_AUTOMODE_IN = 0,
    EVENT_AUTOMODE_OUT,
    EVENT_COMMANDSKIP_IN,
    EVENT_COMMANDSKIP_OUT,
    EVENT_CONTROLSKIP_IN,
    EVENT_CONTROLSKIP_OUT,
    EVENT_HIDE_IN,
    EVENT_HIDE_OUT,
    EVENT_BACKLOG_IN,
    EVENT_BACKLOG_OUT,
    EVENT_BLOCK_COUNT,
};

// Bytes of one formatted log message, its terminating NUL included.
inline constexpr size_t LOG_BUFFER_SIZE = 10240;
// Log text kept for the debugger while no channel is open: beyond this the oldest lines are dropped until half of
// it remains.
inline constexpr size_t DEBUGGER_TEXT_LIMIT = 1u << 20;
// The channel the debugger process serves.
inline constexpr const char *DEBUGGER_CHANNEL = "Tavmere_Debug";

} // namespace tavmere
