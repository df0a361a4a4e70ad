// Helpers shared by the archive tests: byte vectors in and out of archives, and small serialisable records.
#pragma once

#include "foundation/CSerializer.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace tavmere_test
{

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(const std::shared_ptr<tavmere::CMemory> &memory)
{
    if (!memory)
    {
        return {};
    }
    return Bytes(memory->GetData(), memory->GetData() + memory->GetSize());
}

inline std::shared_ptr<tavmere::CMemory> ToMemory(const Bytes &bytes)
{
    return std::make_shared<tavmere::CMemory>(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Little-endian 32-bit word, for building expected blocks by hand.
inline Bytes U32(uint32_t value)
{
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &part : parts)
    {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

inline Bytes Text(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

// Writes one 4-byte value under id 1.
struct CNumber : tavmere::ISerializable
{
    int32_t value = 0;
    explicit CNumber(int32_t v = 0) : value(v) {}
    void Save(tavmere::CSerializer &archive) const override { archive.Write(value, 1); }
    void Load(tavmere::CSerializer &archive) override { archive.Read(value, 1); }
};

// Writes a 4-byte value under id 1 and a string under id 2.
struct CSmallRecord : tavmere::ISerializable
{
    int32_t number = 0;
    std::string text;

    CSmallRecord() = default;
    CSmallRecord(int32_t n, std::string t) : number(n), text(std::move(t)) {}

    void Save(tavmere::CSerializer &archive) const override
    {
        archive.Write(number, 1);
        archive.Write(text, 2);
    }
    void Load(tavmere::CSerializer &archive) override
    {
        archive.Read(number, 1);
        archive.Read(text, 2);
    }
    bool operator==(const CSmallRecord &other) const { return number == other.number && text == other.text; }
};

} // namespace tavmere_test
