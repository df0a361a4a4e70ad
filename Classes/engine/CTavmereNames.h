// The names the engine object gives its numbers and types: the key roles, the log levels, the stored event blocks,
// the log's sizes and the rows of the tag vocabulary. CTavmere takes them by inheritance, so that its members use
// them bare and the rest of the engine as CTavmere::DECIDE, CTavmere::ERROR and so on.
#pragma once

#include "script/CScriptBlock.h"
#include "script/CTavmereParser.h"

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavmere
{

class CTavmere;

struct CTavmereNames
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

    // A line is written when the debug mode is on and its level is at most the debug level.
    enum LOG_LEVEL : int
    {
        ALWAYS = 0,
        ERROR = 1,
        WARNING = 2,
        TRACE = 3,
    };

    // The ten stored event blocks, in the order of m_eventBlocks.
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
    static constexpr size_t LOG_BUFFER_SIZE = 10240;
    // Log text kept for the debugger while no channel is open: beyond this the oldest lines are dropped
    // until half of it remains.
    static constexpr size_t DEBUGGER_TEXT_LIMIT = 1u << 20;
    // The channel the debugger process serves.
    static constexpr const char *DEBUGGER_CHANNEL = "Tavmere_Debug";

    using TagHandler = std::function<void(CScriptBlock &, bool)>;
    using TagTable = std::unordered_map<std::string, TagHandler>;
    using BlockList = std::vector<CScriptBlock>;
    using LabelMap = CTavmereParser::LabelMap;

    // One row of the tag vocabulary: the names that share a handler, the handler's name and the parameters it
    // reads (TagParameters.h reads that column). handler is null while the handler is not part of the engine;
    // such names are not entered in the table.
    struct CTagRow
    {
        std::vector<const char *> names;
        const char *handlerName;
        void (CTavmere::*handler)(CScriptBlock &, bool);
        const char *parameters;
    };
};

} // namespace tavmere
