// The engine's save data: the replay records (the tag blocks that rebuild the message pages and the layers of a
// saved game when they run again with the replay flag set), and the archive extension for text tween
// descriptions, which the backlog and the engine's tween lists are stored with. The save files build on it.
#pragma once

#include "foundation/ISerializerExtension.h"
#include "script/CScriptBlock.h"
#include "text/CFontProperty.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace tavmere
{

class CTavmere;

class CSaveData
{
public:
    using BlockList = std::vector<CScriptBlock>;
    using BlockListMap = std::map<std::string, BlockList>;
    using BlockMap = std::map<std::string, CScriptBlock>;
    using FontStack = std::deque<CFontProperty>;
    using FontStackMap = std::map<std::string, FontStack>;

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

    // The engine that owns the records (the save files will reach it through this).
    explicit CSaveData(CTavmere * /*engine*/) {}
    CSaveData(const CSaveData &) = delete;
    CSaveData &operator=(const CSaveData &) = delete;

    // Every record list emptied (the engine's boot).
    void Clear()
    {
        m_messageRecords.clear();
        m_pageFontStacks.clear();
        m_carriedIndents.clear();
        m_pageIndents.clear();
        m_layerRecords.clear();
    }

    // The lists the tag handlers fill directly, each keyed by message-layer name or layer id: the blocks of the
    // current page, the font stack when the page began, the indentation carried from an earlier page and the
    // page's own, and the blocks that made and changed each layer.
    BlockListMap &GetMessageRecords() { return m_messageRecords; }
    FontStackMap &GetPageFontStacks() { return m_pageFontStacks; }
    BlockMap &GetCarriedIndents() { return m_carriedIndents; }
    BlockMap &GetPageIndents() { return m_pageIndents; }
    BlockListMap &GetLayerRecords() { return m_layerRecords; }

private:
    BlockListMap m_messageRecords;
    FontStackMap m_pageFontStacks;
    BlockMap m_carriedIndents;
    BlockMap m_pageIndents;
    BlockListMap m_layerRecords;
};

} // namespace tavmere
