// The engine's save data. So far only its archive extension for text tween descriptions, which the backlog and
// the engine's tween lists are stored with; the replay records and the save files build on it.
#pragma once

#include "foundation/ISerializerExtension.h"

#include <cstdint>

namespace tavmere
{

class CSaveData
{
public:
    // The one archive extension of the engine: writes and reads a CTextLayer::CTweenInfo as a nested block of
    // tagged fields. Registered once with RegisterSerializerExtension when the save data is made.
    class CTweenInfoSerializer : public ISerializerExtension
    {
    public:
        // Field ids of the stored description.
        enum FIELD : uint32_t
        {
            FIELD_OUT = 1,
            FIELD_ROUND_TRIP = 2,
            FIELD_DIFF = 3,
            FIELD_EASE = 4,
            FIELD_PARAM = 5,
            FIELD_DELAY = 6,
            FIELD_TIME = 7,
            FIELD_ENTIRE = 8,
            FIELD_RANDOM_DELAY = 9,
        };

        ~CTweenInfoSerializer() override = default;
        // False unless value holds a const CTextLayer::CTweenInfo pointer.
        bool Save(CSerializer &archive, const std::any &value) override;
        // False unless value holds a CTextLayer::CTweenInfo pointer; an absent field keeps its member.
        bool Load(CSerializer &archive, const std::any &value) override;
    };
};

} // namespace tavmere
