// Objects that save and load themselves as numbered fields of the tagged archive (save files, backlog, pack
// indexes).
#pragma once

namespace tavmere
{

class CSerializer;

class ISerializable
{
public:
    virtual ~ISerializable() = default;
    // Writes each member with its field id through the archive's encodings.
    virtual void Save(CSerializer &archive) const = 0;
    // Reads each member by field id; a field the block lacks must leave the member as it is.
    virtual void Load(CSerializer &archive) = 0;
};

} // namespace tavmere
