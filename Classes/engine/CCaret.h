// The scenario position of a running game: file, next block index, the wait state and the status. The engine
// keeps one as its caret and copies of it as its call stack; saves keep them all.
#pragma once

#include "foundation/ISerializable.h"
#include "script/CScriptBlock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavmere
{

class CSerializer;

class CCaret : public ISerializable
{
public:
    // Stored as a 32-bit int in the caret and in save files.
    enum class STATUS : int32_t
    {
        RUN = 0,
        CLICK_WAIT = 1,
        TRANSITION = 2,
        STOP = 3,
        WAIT = 4,
        HIDE = 5,
        BACKLOG = 6,
        VIDEO = 7,
        HTTP = 8,
        DIALOG = 9,
        RESERVED_10 = 10,
        RESERVED_11 = 11,
        LOADING = 12,
        END = 13,
    };

    // What a callback-ended wait waits for (log lines and the fuzz dictionary name them in lower case).
    enum class WAIT_KIND : int32_t
    {
        NONE = 0,
        DIALOG = 1,     // "dialog": the dialog's close callback
        TEXT_FIELD = 2, // "ime": the text field's or the IME's decide callback
        TWEEN = 3,      // "lytween" sync=1: the tween's (or the chain's) completion callback
        VIDEO = 4,      // "video": the end or skip of a full-window movie
        HTTP = 5,       // "httpget"/"httppost": the request's result
        TRANSITION = 6, // "trans": the transition tween's end
    };
    enum FIELD : uint32_t
    {
        FIELD_STATUS = 1,
        FIELD_SECOND_STATUS = 2,
        FIELD_FILE = 3,
        FIELD_INDEX = 4,
        FIELD_DEADLINE = 5,
        FIELD_INJECTED = 6,
        FIELD_NO_GLYPH = 7,
        FIELD_BLOCK_COPY = 8,
        // Written by every save since the current caret keeps its place too; older saves lack it, and their current
        // caret's block copy may be one left from a time it waited on the call stack.
        FIELD_BLOCK_BEFORE = 9,
    };

    CCaret() = default;
    CCaret(const std::string &fileName, int32_t index);
    CCaret(const CCaret &) = default;
    CCaret(CCaret &&) noexcept = default;
    CCaret &operator=(const CCaret &) = default;
    CCaret &operator=(CCaret &&) noexcept = default;
    ~CCaret() override = default;

    // Makes this a fresh caret at the position (status RUN, no waits, empty queue), keeping the queue's
    // storage.
    void Reset(const std::string &fileName, int32_t index);

    STATUS GetStatus() const { return m_status; }
    STATUS GetPreviousStatus() const { return m_previousStatus; }
    // The current status becomes the previous one.
    void SetStatus(STATUS status)
    {
        m_previousStatus = m_status;
        m_status = status;
    }
    void RestoreStatus() { m_status = m_previousStatus; }
    void SetPreviousStatus(STATUS status) { m_previousStatus = status; }
    // The callback wait is over or cancelled: its callback, if it still comes, ends nothing.
    void ForgetWait()
    {
        m_waitToken = 0;
        m_waitKind = WAIT_KIND::NONE;
        m_waitLayer.clear();
    }

    void Save(CSerializer &archive) const override;
    void Load(CSerializer &archive) override;

    std::string m_fileName;
    // Compared unsigned against the file's block count.
    int32_t m_index = 0;
    // Millisecond time stamp; 0 = none.
    uint32_t m_deadline = 0;
    bool m_waitAppearance = false;
    bool m_waitRemoval = false;
    bool m_waitSound = false;
    int32_t m_soundId = 0;
    bool m_waitMovie = false;
    std::string m_movieLayer;
    // Blocks that run before the next scenario block, first in first out. A vector: the queue is short and
    // carets are copied on every call, where an empty deque would allocate.
    std::vector<CScriptBlock> m_injected;
    bool m_noGlyph = false;
    // The block at the index and the one before it (the block that ran last), refreshed before a save so that a
    // load can find the place again in an edited file. m_placeKept says both were refreshed or read from a save
    // that refreshed them.
    CScriptBlock m_blockCopy;
    CScriptBlock m_blockBefore;
    bool m_placeKept = false;
    // A wait that a callback ends (BeginCallbackWait): its token (0: none), kind, the status it waits in and
    // the layer path it depends on. Not saved: the callback that would end it does not survive a load.
    uint32_t m_waitToken = 0;
    WAIT_KIND m_waitKind = WAIT_KIND::NONE;
    STATUS m_waitStatus = STATUS::RUN;
    std::string m_waitLayer;
    // When the call made from this position (on the call stack) is a macro's: the macro's name and the place of
    // the tag that used it ("story.iet(112)"); mistakes inside the macro name the use. Not saved.
    std::string m_usedMacro;
    std::string m_usedMacroAt;
    // When the call made from this position (on the call stack) is an event block's (a layer's click, a pushed
    // key, a mode's change): the blocks run until it returns are a handler's, not the story's. Not saved.
    bool m_eventCall = false;

private:
    STATUS m_status = STATUS::RUN;
    STATUS m_previousStatus = STATUS::RUN;
};

} // namespace tavmere
