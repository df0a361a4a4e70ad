// The field ids of a game save ("S" files), in the order they are written. The engine's services each write and read
// their own runs of these fields (CReadingModes, CMessageTextState, CBacklogSettings, CEventHandlers, CLuaHooks,
// CSoundRecords); the save data writes the runs and the engine's own fields in this order, which is the order of the
// values in every game save written so far.
#pragma once

#include <cstdint>

namespace tavmere
{

struct CSaveFields
{
    // Field ids of a game save, listed in the order they are written.
    enum FIELD : uint32_t
    {
        FIELD_AUTO_MODE_ALLOWED = 1,
        FIELD_AUTO_MODE = 72,
        FIELD_AUTO_MODE_ICONS = 19,
        FIELD_SKIP_ALLOWED = 2,
        FIELD_COMMAND_SKIP = 73,
        FIELD_CONTROL_SKIP = 74,
        FIELD_KEY_CONFIG = 65,
        FIELD_MACRO_FILES = 36,
        FIELD_ALREADY_READ_TRACKING = 71,
        FIELD_CARET = 3,
        FIELD_CALL_STACK = 4,
        FIELD_RCLICK_ALLOWED = 6,
        FIELD_RCLICK_FILE = 51,
        FIELD_IN_RCLICK = 7,
        FIELD_RCLICK_DEPTH = 8,
        FIELD_AUTOSAVE_MODE = 5,
        FIELD_DEBUG_MODE = 9,
        FIELD_DEBUG_LEVEL = 39,
        FIELD_AUTO_MODE_STOP_BY_CLICK = 57,
        FIELD_AUTO_MODE_STOP_BY_STOP = 58,
        FIELD_AUTO_MODE_SYNC_SE = 35,
        FIELD_SKIP_UNREAD = 68,
        FIELD_MESSAGE_LAYER = 11,
        FIELD_MESSAGE_LAYER_STACK = 12,
        FIELD_DEFAULT_FONT = 63,
        FIELD_IN_TWEENS = 13,
        FIELD_OUT_TWEENS = 14,
        FIELD_SHOW_TWEENS = 59,
        FIELD_HIDE_TWEENS = 60,
        FIELD_HIDE_ALLOWED = 15,
        FIELD_HIDE_WITH_WINDOW = 16,
        FIELD_BACKLOG_LAYER = 62,
        FIELD_BACKLOG_WRITE = 52,
        FIELD_BACKLOG_INCLUDE_FONT = 61,
        FIELD_BACKLOG_ALLOWED = 17,
        FIELD_BACKLOG_HIDE = 37,
        FIELD_BACKLOG_ICONS = 20,
        FIELD_GLYPHS = 18,
        FIELD_PUSH_EVENTS = 56,
        // The ten event blocks take 40 + their index (automodein first, backlogout last).
        FIELD_EVENT_BLOCKS = 40,
        FIELD_DIRCHG_BLOCK = 33,
        FIELD_ON_ENTER_FRAME = 34,
        FIELD_ON_CLICK_WAIT_IN = 38,
        FIELD_ON_CLICK_WAIT_OUT = 50,
        FIELD_ON_SAVE = 69,
        FIELD_ON_LOAD = 70,
        FIELD_MESSAGE_RECORDS = 24,
        FIELD_PAGE_FONT_STACKS = 25,
        FIELD_CARRIED_INDENTS = 66,
        FIELD_PAGE_INDENTS = 67,
        FIELD_LAYER_RECORDS = 26,
        FIELD_SOUND_RECORDS = 53,
        FIELD_MUSIC_PLAYING = 28,
        // Only while the music flag is set.
        FIELD_MUSIC_BLOCK = 29,
        FIELD_VARIABLES = 30,
        FIELD_ATTACHED_MESSAGE_LAYERS = 64,
        // Only when the save asks for the backlog.
        FIELD_BACKLOG = 31,
    };
};

} // namespace tavmere
