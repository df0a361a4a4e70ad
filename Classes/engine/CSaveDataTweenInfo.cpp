// Text tween descriptions in the tagged archive: 32-bit fields for the numbers, bytes for the flags, written in
// the order of the record's members (param, entire, ease, diff, time, delay, randomdelay, roundtrip, out).
#include "engine/CSaveData.h"

#include "foundation/CSerializer.h"
#include "text/CTextLayer.h"

namespace tavmere
{

bool CSaveData::CTweenInfoSerializer::Save(CSerializer &archive, const std::any &value)
{
    const auto *holder = std::any_cast<const CTextLayer::CTweenInfo *>(&value);
    if (!holder || !*holder)
        return false;
    const CTextLayer::CTweenInfo &info = **holder;
    archive.WriteInt32(info.m_param, FIELD_PARAM);
    archive.WriteByte(info.m_entire, FIELD_ENTIRE);
    archive.WriteInt32(info.m_ease, FIELD_EASE);
    archive.WriteInt32(info.m_diff, FIELD_DIFF);
    archive.WriteInt32(info.m_time, FIELD_TIME);
    archive.WriteInt32(info.m_delay, FIELD_DELAY);
    archive.WriteByte(info.m_randomDelay, FIELD_RANDOM_DELAY);
    archive.WriteInt32(info.m_roundTrip, FIELD_ROUND_TRIP);
    archive.WriteByte(info.m_out, FIELD_OUT);
    return true;
}

bool CSaveData::CTweenInfoSerializer::Load(CSerializer &archive, const std::any &value)
{
    auto *holder = std::any_cast<CTextLayer::CTweenInfo *>(&value);
    if (!holder || !*holder)
        return false;
    CTextLayer::CTweenInfo &info = **holder;
    archive.ReadInt32(info.m_param, FIELD_PARAM);
    archive.ReadByte(info.m_entire, FIELD_ENTIRE);
    archive.ReadInt32(info.m_ease, FIELD_EASE);
    archive.ReadInt32(info.m_diff, FIELD_DIFF);
    archive.ReadInt32(info.m_time, FIELD_TIME);
    archive.ReadInt32(info.m_delay, FIELD_DELAY);
    archive.ReadByte(info.m_randomDelay, FIELD_RANDOM_DELAY);
    archive.ReadInt32(info.m_roundTrip, FIELD_ROUND_TRIP);
    archive.ReadByte(info.m_out, FIELD_OUT);
    return true;
}

} // namespace tavmere
