// The replay records: how tag handlers fill and prune them, and how a restored game runs them again.
#include "engine/CSaveData.h"

#include "engine/CEngineSound.h"

#include "engine/CTavmere.h"
#include "engine/IEngineStage.h"
#include "foundation/BoundedList.h"
#include "script/CTavmereVariables.h"

#include <utility>

namespace tavmere
{

CSaveData::CSaveData(CTavmere *engine)
    : m_engine(engine), m_tweenInfoSerializer(std::make_shared<CTweenInfoSerializer>())
{
    RegisterSerializerExtension(m_tweenInfoSerializer);
}

CSaveData::~CSaveData()
{
    UnregisterSerializerExtension(m_tweenInfoSerializer);
}

CSoundRecords &CSaveData::SoundRecords() const
{
    return m_engine->GetSound().GetRecords();
}

CSaveData::BlockMap &CSaveData::GetSoundRecords()
{
    return SoundRecords().effects;
}

bool CSaveData::IsMusicPlaying() const
{
    return SoundRecords().musicPlaying;
}

void CSaveData::SetMusicPlaying(bool playing)
{
    SoundRecords().musicPlaying = playing;
}

CScriptBlock &CSaveData::GetMusicBlock()
{
    return SoundRecords().music;
}

void CSaveData::Clear()
{
    m_messageRecords.clear();
    m_pageFontStacks.clear();
    m_carriedIndents.clear();
    m_pageIndents.clear();
    m_layerRecords.clear();
    SoundRecords() = CSoundRecords();
}

void CSaveData::AddLayerRecord(const CScriptBlock &block, bool append)
{
    AddLayerRecordKeyed(block, std::set<std::string>(), append);
}

void CSaveData::AddLayerRecordKeyed(const CScriptBlock &block, const std::set<std::string> &keys, bool append)
{
    if (!block.HasAttribute("id"))
    {
        return;
    }
    BlockList &records = m_layerRecords[block.GetAttribute("id")];
    for (CScriptBlock &recorded : records)
    {
        if (recorded.GetTagName() != block.GetTagName())
        {
            continue;
        }
        bool matches = true;
        for (const std::string &key : keys)
        {
            if (!recorded.HasAttribute(key) || !block.HasAttribute(key) ||
                recorded.GetAttribute(key) != block.GetAttribute(key))
            {
                matches = false;
                break;
            }
        }
        if (matches)
        {
            // The recorded block keeps its place and line; attributes the new block lacks stay.
            for (const auto &attribute : block.GetAttributes())
            {
                recorded.SetAttribute(attribute.first, attribute.second);
            }
            return;
        }
    }
    if (append)
    {
        // A loop that keeps adding (animation frames, events, edits) must not grow the save without end.
        const std::string list =
            records.size() < LAYER_RECORD_LIMIT ? std::string() : "layer records of " + block.GetAttribute("id");
        AppendBounded(records, block, LAYER_RECORD_LIMIT, list.c_str());
    }
}

void CSaveData::RemoveLayerRecords(const std::string &id, const std::string &tagName, bool all)
{
    RemoveLayerRecordsKeyed(id, tagName, CScriptBlock::AttributeMap(), all);
}

void CSaveData::RemoveLayerRecordsKeyed(const std::string &id, const std::string &tagName,
                                        const CScriptBlock::AttributeMap &keys, bool all)
{
    BlockList &records = m_layerRecords[id];
    for (auto recorded = records.begin(); recorded != records.end();)
    {
        bool matches = recorded->GetTagName() == tagName;
        for (auto key = keys.begin(); matches && key != keys.end(); ++key)
        {
            matches = recorded->HasAttribute(key->first) && recorded->GetAttribute(key->first) == key->second;
        }
        if (!matches)
        {
            ++recorded;
            continue;
        }
        recorded = records.erase(recorded);
        if (!all)
        {
            return;
        }
    }
}

void CSaveData::Replay(const std::vector<std::string> &attachedMessageLayers)
{
    CTavmere &engine = *m_engine;
    // The blocks run from copies: a replayed handler must not find the lists it walks changed under it.
    const FontStackMap pageFontStacks = m_pageFontStacks;
    const BlockMap carriedIndents = m_carriedIndents;
    BlockListMap messageRecords = m_messageRecords;
    BlockListMap layerRecords = m_layerRecords;
    const bool musicPlaying = SoundRecords().musicPlaying;
    const CScriptBlock musicBlock = SoundRecords().music;
    BlockMap soundRecords = SoundRecords().effects;

    for (const std::string &name : attachedMessageLayers)
    {
        engine.GetStageCalls().SelectMessageLayer(name, 1);
    }

    // A layer without a page-start stack has not turned a page since the boot, which gave it the stack the
    // reboot gave it again: that one stays, so the page's "/font" finds the same bottom as before the save.
    for (const auto &stack : pageFontStacks)
    {
        engine.GetMessageText().m_fontStacks[stack.first] = stack.second;
    }
    for (const auto &stack : pageFontStacks)
    {
        if (!stack.second.empty())
        {
            engine.GetStageCalls().SelectMessageLayer(stack.first, 0);
            engine.GetStageCalls().SetMessageLayerFont(stack.second.back());
        }
    }

    for (const auto &indent : carriedIndents)
    {
        engine.GetStageCalls().SelectMessageLayer(indent.first, 0);
        engine.DispatchTag(indent.second, true);
    }

    // "scein" and "sceout" only decide how the page ends: shown or hidden.
    const std::string current = engine.GetMessageText().m_messageLayer;
    for (auto &layer : messageRecords)
    {
        engine.GetStageCalls().SelectMessageLayer(layer.first, 0);
        engine.GetMessageText().m_messageLayer = layer.first;
        bool hidden = false;
        for (CScriptBlock &block : layer.second)
        {
            if (block.GetTagName() == "scein")
            {
                hidden = false;
            }
            else if (block.GetTagName() == "sceout")
            {
                hidden = true;
            }
            else
            {
                engine.DispatchTag(std::move(block), true);
            }
        }
        engine.GetStageCalls().ReplayPageTweens(layer.first, hidden);
    }
    engine.GetStageCalls().SelectMessageLayer(current, 0);
    engine.GetMessageText().m_messageLayer = current;
    engine.m_variables->SetString("s.current_message_layer", current);

    // Every layer exists before anything is applied to one, whatever order the ids sort in.
    for (const auto &layer : layerRecords)
    {
        for (const CScriptBlock &block : layer.second)
        {
            if (block.GetTagName() == "lyc")
            {
                engine.DispatchTag(block, true);
            }
        }
    }
    for (auto &layer : layerRecords)
    {
        for (CScriptBlock &block : layer.second)
        {
            if (block.GetTagName() != "lyc")
            {
                engine.DispatchTag(std::move(block), true);
            }
        }
    }

    // The click glyphs were showing when the game was saved; a restored page waits without them.
    for (const auto &glyph : engine.GetMessageText().m_glyphs)
    {
        if (!glyph.second.m_linePath.empty())
        {
            engine.GetStageCalls().HideRootLayer(glyph.second.m_linePath);
        }
        if (!glyph.second.m_pagePath.empty())
        {
            engine.GetStageCalls().HideRootLayer(glyph.second.m_pagePath);
        }
    }

    ReplayFadingMusic(soundRecords);
    if (musicPlaying)
    {
        engine.DispatchTag(musicBlock, true);
    }
    for (const auto &sound : soundRecords)
    {
        if (sound.first != FADING_MUSIC_RECORD)
        {
            engine.DispatchTag(sound.second, true);
        }
    }
    RestoreSoundFades(soundRecords, musicPlaying, musicBlock);
}

} // namespace tavmere
