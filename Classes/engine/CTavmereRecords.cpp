// The engine's small records: the caret, the key configuration, the click-glyph and indicator settings, and
// their saved forms.
#include "engine/CCaret.h"
#include "engine/CTavmereKeyConfig.h"
#include "engine/MessageLayerRecords.h"

#include "foundation/CSerializer.h"
#include "win32/CInput.h"

#include <vector>

namespace tavmere
{

CCaret::CCaret(const std::string &fileName, int32_t index) : m_fileName(fileName), m_index(index) {}

void CCaret::Reset(const std::string &fileName, int32_t index)
{
    m_fileName = fileName;
    m_index = index;
    m_deadline = 0;
    m_waitAppearance = false;
    m_waitRemoval = false;
    m_waitSound = false;
    m_soundId = 0;
    m_waitMovie = false;
    m_movieLayer.clear();
    m_injected.clear();
    m_noGlyph = false;
    m_blockCopy.Clear();
    m_blockBefore.Clear();
    m_placeKept = false;
    ForgetWait();
    m_waitStatus = STATUS::RUN;
    m_status = STATUS::RUN;
    m_previousStatus = STATUS::RUN;
}

void CCaret::Save(CSerializer &archive) const
{
    // A timed wait or a wait for text, a sound effect or a layer movie is not resumed after a load: the caret
    // comes back running, with the status it waited in kept as the second one. (The sound id and layer path are
    // not saved, so a restored wait for them would never end; nor is a wait that a callback ends, whose callback
    // does not survive the load.) Statuses that a load cannot re-enter (transition, hide, backlog, video, HTTP,
    // dialog) come back as the status they interrupted.
    STATUS restore = m_status;
    STATUS second = m_previousStatus;
    if (m_deadline != 0 || m_waitAppearance || m_waitRemoval || m_waitSound || m_waitMovie ||
        (m_waitToken != 0 && m_status == STATUS::WAIT))
    {
        restore = STATUS::RUN;
        second = m_status;
    }
    else if (m_status == STATUS::TRANSITION || (m_status >= STATUS::HIDE && m_status <= STATUS::RESERVED_10))
    {
        restore = m_previousStatus;
    }
    archive.WriteInt32(restore, FIELD_STATUS);
    archive.WriteInt32(second, FIELD_SECOND_STATUS);
    archive.WriteString(m_fileName, FIELD_FILE);
    archive.WriteInt32(m_index, FIELD_INDEX);
    archive.WriteContainer(m_injected, FIELD_INJECTED);
    archive.WriteByte(m_noGlyph, FIELD_NO_GLYPH);
    archive.WriteObject(m_blockCopy, FIELD_BLOCK_COPY);
    if (m_placeKept)
    {
        archive.WriteObject(m_blockBefore, FIELD_BLOCK_BEFORE);
    }
}

void CCaret::Load(CSerializer &archive)
{
    archive.ReadInt32(m_status, FIELD_STATUS);
    archive.ReadInt32(m_previousStatus, FIELD_SECOND_STATUS);
    archive.ReadString(m_fileName, FIELD_FILE);
    archive.ReadInt32(m_index, FIELD_INDEX);
    archive.ReadInt32(m_deadline, FIELD_DEADLINE);
    archive.ReadContainer(m_injected, FIELD_INJECTED);
    archive.ReadByte(m_noGlyph, FIELD_NO_GLYPH);
    archive.ReadObject(m_blockCopy, FIELD_BLOCK_COPY);
    m_blockBefore.Clear();
    m_placeKept = archive.GetFieldIndex().count(FIELD_BLOCK_BEFORE) != 0;
    archive.ReadObject(m_blockBefore, FIELD_BLOCK_BEFORE);
}

void CTavmereKeyConfig::BindDefaults()
{
    // Win32 virtual keys; 136 and 137 are the wheel away from and toward the player.
    const int leftButton = 1, rightButton = 2, ret = 13, shift = 16, ctrl = 17, esc = 27, space = 32, up = 38,
              down = 40, keyA = 65, wheelAway = CInput::KEY_WHEEL_UP, wheelToward = CInput::KEY_WHEEL_DOWN;
    const std::vector<int> unhide = {leftButton, wheelToward, ret,  rightButton, esc,   space,
                                     wheelAway,  up,          down, keyA,        shift, ctrl};
    const std::vector<std::vector<int>> keys = {
        {leftButton, wheelToward, ret},                                    // DECIDE
        {rightButton, esc},                                                // CANCEL
        {rightButton, esc},                                                // RCLICK_LEAVE
        {space},                                                           // HIDE
        unhide,                                                            // UNHIDE
        {wheelAway, up},                                                   // BACKLOG_OPEN
        {rightButton, esc},                                                // BACKLOG_CLOSE
        {wheelAway, up},                                                   // BACKLOG_UP
        {wheelToward, down},                                               // BACKLOG_DOWN
        {keyA},                                                            // AUTOMODE_ON
        unhide,                                                            // AUTOMODE_STOP
        {rightButton, esc, space, wheelAway, up, down, keyA, shift, ctrl}, // AUTOMODE_STOP_NOCLICK
        {shift},                                                           // SKIP_ON
        unhide,                                                            // SKIP_STOP
        {ctrl},                                                            // CONTROL_SKIP
    };
    for (size_t role = 0; role < keys.size(); ++role)
    {
        for (int key : keys[role])
        {
            Bind(static_cast<int>(role), key);
        }
    }
}

bool CTavmereKeyConfig::IsTriggered(int role)
{
    if (!IsDecide(role))
    {
        return false;
    }
    const int ret = 13, alt = 18;
    auto keys = m_keys.find(role);
    CInput *input = m_input != nullptr ? m_input : CInput::GetInstance();
    if (keys != m_keys.end() && keys->second.count(ret) != 0 && input != nullptr && input->IsDown(alt) &&
        input->IsDecide(ret))
    {
        return false;
    }
    return true;
}

void CTavmereKeyConfig::Save(CSerializer &archive) const
{
    archive.WriteContainer(m_keys, 1);
}

void CTavmereKeyConfig::Load(CSerializer &archive)
{
    archive.ReadContainer(m_keys, 1);
}

void CGlyphInfo::Save(CSerializer &archive) const
{
    archive.WriteByte(m_homing, 1);
    archive.WriteByte(m_lineEnabled, 2);
    archive.WriteByte(m_pageEnabled, 3);
    archive.WriteString(m_linePath, 4);
    archive.WriteString(m_pagePath, 5);
    archive.WriteInt32(m_linePosition.GetX(), 6);
    archive.WriteInt32(m_linePosition.GetY(), 7);
    archive.WriteInt32(m_pagePosition.GetX(), 8);
    archive.WriteInt32(m_pagePosition.GetY(), 9);
}

void CGlyphInfo::Load(CSerializer &archive)
{
    archive.ReadByte(m_homing, 1);
    archive.ReadByte(m_lineEnabled, 2);
    archive.ReadByte(m_pageEnabled, 3);
    archive.ReadString(m_linePath, 4);
    archive.ReadString(m_pagePath, 5);
    // One temporary carries the coordinates: a missing field repeats the value read before it.
    int32_t value = 0;
    archive.ReadInt32(value, 6);
    m_linePosition.SetX(value);
    archive.ReadInt32(value, 7);
    m_linePosition.SetY(value);
    archive.ReadInt32(value, 8);
    m_pagePosition.SetX(value);
    archive.ReadInt32(value, 9);
    m_pagePosition.SetY(value);
}

void CIconInfo::Save(CSerializer &archive) const
{
    archive.WriteByte(enabled, 1);
    archive.WriteString(layer, 2);
}

void CIconInfo::Load(CSerializer &archive)
{
    archive.ReadByte(enabled, 1);
    archive.ReadString(layer, 2);
}

} // namespace tavmere
