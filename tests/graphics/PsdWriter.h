// Test helper: builds small Photoshop documents field by field, so that tests can state exactly which header
// values, layer records, blend keys and packed rows the loader meets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavmere
{
namespace testing
{

struct CPsdChannel
{
    int16_t id;
    std::vector<uint8_t> plane; // width x height bytes, rows top to bottom
};

struct CPsdLayer
{
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<CPsdChannel> channels;
    std::string blend = "norm";
    uint8_t opacity = 255;
    uint8_t flags = 0; // bit 1: hidden
    std::string name;
    std::string maskData;       // layer mask data (its length is written before it)
    std::string additionalInfo; // raw additional layer information blocks
    uint16_t compression = 0;   // 0 raw, 1 PackBits, anything else written as it is
};

struct CPsdDocument
{
    uint16_t version = 1; // 2 is a large document (PSB), whose layout this writer does not follow
    uint16_t channels = 3;
    uint32_t width = 0, height = 0;
    uint16_t depth = 8, mode = 3;
    std::vector<std::vector<uint8_t>> merged; // one plane per channel
    uint16_t compression = 0;
    std::vector<CPsdLayer> layers;
    bool negativeCount = false;     // the first alpha channel is the merged image's transparency
    std::string resources = "abcd"; // the image resources section's bytes
};

inline void PutBe16(std::string &out, uint32_t v)
{
    out += char(v >> 8);
    out += char(v);
}

inline void PutBe32(std::string &out, uint32_t v)
{
    PutBe16(out, v >> 16);
    PutBe16(out, v & 0xFFFF);
}

// PackBits: runs of 3 or more equal bytes as repeats, everything else as literals of up to 128 bytes.
inline std::string PackBits(const uint8_t *row, size_t size)
{
    std::string out;
    size_t i = 0;
    while (i < size)
    {
        size_t run = 1;
        while (i + run < size && run < 128 && row[i + run] == row[i])
            ++run;
        if (run >= 3)
        {
            out += char(257 - run);
            out += char(row[i]);
            i += run;
            continue;
        }
        size_t start = i;
        while (i < size && i - start < 128)
        {
            if (i + 2 < size && row[i] == row[i + 1] && row[i] == row[i + 2])
                break;
            ++i;
        }
        out += char(i - start - 1);
        out.append(reinterpret_cast<const char *>(row + start), i - start);
    }
    return out;
}

// Row counts and packed rows of planes (merged image: every plane's counts first), or the raw planes.
inline std::string ChannelData(const std::vector<const std::vector<uint8_t> *> &planes, int width, int height,
                               uint16_t compression)
{
    std::string out;
    if (compression != 1)
    {
        for (const auto *plane : planes)
            out.append(plane->begin(), plane->end());
        return out;
    }
    std::vector<std::string> rows;
    for (const auto *plane : planes)
        for (int y = 0; y < height; ++y)
            rows.push_back(PackBits(plane->data() + size_t(y) * width, size_t(width)));
    for (const auto &row : rows)
        PutBe16(out, uint32_t(row.size()));
    for (const auto &row : rows)
        out += row;
    return out;
}

// One image resource block: signature, id, name (a length byte and the bytes, padded to an even size), data
// length, data (padded to an even size).
inline std::string PsdResource(uint16_t id, const std::string &name, const std::string &data)
{
    std::string out = "8BIM";
    PutBe16(out, id);
    out += char(name.size());
    out += name;
    if ((name.size() + 1) % 2 != 0)
        out += '\0';
    PutBe32(out, uint32_t(data.size()));
    out += data;
    if (data.size() % 2 != 0)
        out += '\0';
    return out;
}

// The version-info resource (1057) as Photoshop writes it: version, the "has real merged data" flag, the writer's
// and the reader's names as UTF-16 strings with their lengths, and the file version.
inline std::string PsdVersionInfo(bool hasRealMergedData)
{
    std::string data;
    PutBe32(data, 1);
    data += char(hasRealMergedData ? 1 : 0);
    for (const std::string &text : {std::string("Adobe Photoshop"), std::string("Adobe Photoshop 2024")})
    {
        PutBe32(data, uint32_t(text.size()));
        for (char c : text)
            PutBe16(data, uint8_t(c));
    }
    PutBe32(data, 1);
    return PsdResource(1057, "", data);
}

inline std::string BuildPsd(const CPsdDocument &doc)
{
    std::string out = "8BPS";
    PutBe16(out, doc.version);
    out.append(6, '\0');
    PutBe16(out, doc.channels);
    PutBe32(out, doc.height);
    PutBe32(out, doc.width);
    PutBe16(out, doc.depth);
    PutBe16(out, doc.mode);
    PutBe32(out, 0); // colour mode data
    PutBe32(out, uint32_t(doc.resources.size()));
    out += doc.resources;

    std::string info;
    if (!doc.layers.empty())
    {
        const int count = int(doc.layers.size());
        PutBe16(info, uint32_t(doc.negativeCount ? -count : count) & 0xFFFF);
        std::vector<std::string> data;
        for (const CPsdLayer &layer : doc.layers)
        {
            const int w = layer.right - layer.left;
            const int h = layer.bottom - layer.top;
            PutBe32(info, uint32_t(layer.top));
            PutBe32(info, uint32_t(layer.left));
            PutBe32(info, uint32_t(layer.bottom));
            PutBe32(info, uint32_t(layer.right));
            PutBe16(info, uint32_t(layer.channels.size()));
            for (const CPsdChannel &channel : layer.channels)
            {
                std::string bytes;
                PutBe16(bytes, layer.compression);
                bytes += ChannelData({&channel.plane}, w > 0 ? w : 0, h > 0 ? h : 0, layer.compression);
                PutBe16(info, uint16_t(channel.id));
                PutBe32(info, uint32_t(bytes.size()));
                data.push_back(bytes);
            }
            info += "8BIM";
            info += layer.blend.substr(0, 4);
            info += char(layer.opacity);
            info += '\0';
            info += char(layer.flags);
            info += '\0';
            std::string extra;
            PutBe32(extra, uint32_t(layer.maskData.size()));
            extra += layer.maskData;
            PutBe32(extra, 0); // blending ranges
            extra += char(layer.name.size());
            extra += layer.name;
            const size_t used = (layer.name.size() + 1) % 4;
            if (used != 0)
                extra.append(4 - used, '\0');
            extra += layer.additionalInfo;
            PutBe32(info, uint32_t(extra.size()));
            info += extra;
        }
        for (const auto &bytes : data)
            info += bytes;
    }
    std::string section;
    if (!info.empty())
    {
        PutBe32(section, uint32_t(info.size()));
        section += info;
        PutBe32(section, 0); // global layer mask information
    }
    PutBe32(out, uint32_t(section.size()));
    out += section;

    PutBe16(out, doc.compression);
    std::vector<const std::vector<uint8_t> *> planes;
    for (const auto &plane : doc.merged)
        planes.push_back(&plane);
    out += ChannelData(planes, int(doc.width), int(doc.height), doc.compression);
    return out;
}

} // namespace testing
} // namespace tavmere
