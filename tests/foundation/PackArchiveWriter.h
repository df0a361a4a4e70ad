// Writes pack archives for the tests: the engine itself has no archive writer.
#pragma once

#include "TempDirectory.h" // WriteFileBytes, for the archives' files
#include "files/CPackFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavmere
{
namespace testing
{

struct PackEntry
{
    std::string name;
    std::string data;
};

enum class PACK_KIND
{
    PF0 = 0,
    PF1 = 1,
    PF2 = 2,
    PF3 = 3,
};

inline void PutU32(std::string &out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

inline std::string U32(uint32_t value)
{
    std::string out;
    PutU32(out, value);
    return out;
}

// The archive's bytes, for an archive that will start at byte `base` of its file: "pf0" offsets count
// from the archive's start, the others from the start of the file. pf2/pf3 headers carry storedPath,
// which readers ignore.
inline std::string BuildPackArchive(PACK_KIND kind, const std::vector<PackEntry> &entries, uint32_t base = 0,
                                    const std::string &storedPath = "ignored.pfs")
{
    std::string index;
    if (kind == PACK_KIND::PF0)
    {
        const uint32_t dataStart = 7 + 268 * static_cast<uint32_t>(entries.size());
        uint32_t position = dataStart;
        PutU32(index, static_cast<uint32_t>(entries.size()));
        for (const PackEntry &entry : entries)
        {
            std::string name = entry.name;
            name.resize(260, '\0');
            index += name;
            PutU32(index, position);
            PutU32(index, static_cast<uint32_t>(entry.data.size()));
            position += static_cast<uint32_t>(entry.data.size());
        }
        std::string archive = "pf0" + index;
        for (const PackEntry &entry : entries)
        {
            archive += entry.data;
        }
        return archive;
    }

    // The block's size does not depend on the offsets, so lay it out once to learn where data starts.
    const auto buildBlock = [&](uint32_t dataStart) {
        std::string block;
        PutU32(block, 0); // no field-index pairs
        PutU32(block, static_cast<uint32_t>(entries.size()));
        uint32_t position = dataStart;
        for (const PackEntry &entry : entries)
        {
            PutU32(block, static_cast<uint32_t>(entry.name.size()));
            block += entry.name;
            if (kind == PACK_KIND::PF1)
            {
                PutU32(block, position);
                PutU32(block, static_cast<uint32_t>(entry.data.size()));
            }
            else
            {
                std::string header;
                PutU32(header, 0);
                PutU32(header, static_cast<uint32_t>(storedPath.size()));
                header += storedPath;
                PutU32(header, position);
                PutU32(header, static_cast<uint32_t>(entry.data.size()));
                PutU32(block, static_cast<uint32_t>(header.size()));
                block += header;
            }
            position += static_cast<uint32_t>(entry.data.size());
        }
        return block;
    };
    const uint32_t blockSize = static_cast<uint32_t>(buildBlock(0).size());
    std::string block = buildBlock(base + 7 + blockSize);
    if (kind == PACK_KIND::PF3)
    {
        for (std::size_t i = 0; i < block.size(); ++i)
        {
            block[i] = static_cast<char>(block[i] ^ kPackIndexKey[i % 20]);
        }
    }
    std::string archive = kind == PACK_KIND::PF1 ? "pf1" : kind == PACK_KIND::PF2 ? "pf2" : "pf3";
    PutU32(archive, blockSize);
    archive += block;
    for (const PackEntry &entry : entries)
    {
        archive += entry.data;
    }
    return archive;
}

enum class HOST
{
    NONE,           // a standalone archive
    MZ_HEADER_WORD, // behind a Windows executable whose header word at 28 holds the base
    MZ_TAIL,        // behind a Windows executable, the word at 28 is 0, the base is in the last four bytes
    ELF_TAIL,       // behind an ELF executable, the base in the last four bytes
};

// A small stand-in for an executable's image.
inline std::string FakeExecutable(HOST host)
{
    std::string image;
    if (host == HOST::ELF_TAIL)
    {
        image = std::string("\x7f"
                            "ELF",
                            4);
    }
    else
    {
        image = "MZ";
    }
    image.resize(300, '\x90');
    if (host != HOST::ELF_TAIL)
    {
        image.replace(28, 4, U32(0));
    }
    return image;
}

// The whole file: the archive alone, or appended to a stand-in executable with its base recorded.
inline std::string BuildPackFile(PACK_KIND kind, const std::vector<PackEntry> &entries, HOST host = HOST::NONE)
{
    if (host == HOST::NONE)
    {
        return BuildPackArchive(kind, entries);
    }
    std::string file = FakeExecutable(host);
    const uint32_t base = static_cast<uint32_t>(file.size());
    file += BuildPackArchive(kind, entries, base);
    if (host == HOST::MZ_HEADER_WORD)
    {
        file.replace(28, 4, U32(base));
    }
    else
    {
        PutU32(file, base);
    }
    return file;
}

} // namespace testing
} // namespace tavmere
