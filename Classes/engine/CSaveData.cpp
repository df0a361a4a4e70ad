// The replay records: how tag handlers fill and prune them, and how a restored game runs them again.
#include "engine/CSaveData.h"

#include "engine/CEngineSound.h"
#include "engine/CLayerRecords.h"
#include "engine/CMessageTextState.h"
#include "engine/CPageRecords.h"
#include "engine/ISaveContext.h"
#include "foundation/BoundedList.h"
#include "script/CTavmereVariables.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace tavmere
{

CSaveData::CSaveData(std::unique_ptr<ISaveContext> context)
    : m_context(std::move(context)), m_tweenInfoSerializer(std::make_shared<CTweenInfoSerializer>())
{
    RegisterSerializerExtension(m_tweenInfoSerializer);
}

CSaveData::~CSaveData()
{
    UnregisterSerializerExtension(m_tweenInfoSerializer);
}

CSoundRecords &CSaveData::SoundRecords() const
{
    return m_context->GetSound().GetRecords();
}

CLayerRecords &CSaveData::LayerRecords() const
{
    return m_context->GetLayerRecords();
}

CPageRecords &CSaveData::PageRecords() const
{
    return m_context->GetPageRecords();
}

void CSaveData::LogLine(int level, bool unfiltered, const char *format, ...) const
{
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string line(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
    {
        std::vsnprintf(&line[0], line.size() + 1, format, args);
    }
    va_end(args);
    m_context->Log(level, line, unfiltered);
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
    PageRecords().Clear();
    LayerRecords().Clear();
    SoundRecords() = CSoundRecords();
}

void CSaveData::Replay(const std::vector<std::string> &attachedMessageLayers)
{
    ISaveContext &context = *m_context;
    CMessageTextState &text = context.GetMessageText();
    // The blocks run from copies: a replayed handler must not find the lists it walks changed under it.
    const FontStackMap pageFontStacks = PageRecords().fontStacks;
    const BlockMap carriedIndents = PageRecords().carriedIndents;
    BlockListMap messageRecords = PageRecords().messages;
    BlockListMap layerRecords = LayerRecords().GetLists();
    const bool musicPlaying = SoundRecords().musicPlaying;
    const CScriptBlock musicBlock = SoundRecords().music;
    BlockMap soundRecords = SoundRecords().effects;

    for (const std::string &name : attachedMessageLayers)
    {
        context.SelectMessageLayer(name, 1);
    }

    // A layer without a page-start stack has not turned a page since the boot, which gave it the stack the
    // reboot gave it again: that one stays, so the page's "/font" finds the same bottom as before the save.
    for (const auto &stack : pageFontStacks)
    {
        text.m_fontStacks[stack.first] = stack.second;
    }
    for (const auto &stack : pageFontStacks)
    {
        if (!stack.second.empty())
        {
            context.SelectMessageLayer(stack.first, 0);
            context.SetMessageLayerFont(stack.second.back());
        }
    }

    for (const auto &indent : carriedIndents)
    {
        context.SelectMessageLayer(indent.first, 0);
        context.Replay(indent.second);
    }

    // "scein" and "sceout" only decide how the page ends: shown or hidden.
    const std::string current = text.m_messageLayer;
    for (auto &layer : messageRecords)
    {
        context.SelectMessageLayer(layer.first, 0);
        text.m_messageLayer = layer.first;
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
                context.Replay(std::move(block));
            }
        }
        context.ReplayPageTweens(layer.first, hidden);
    }
    context.SelectMessageLayer(current, 0);
    text.m_messageLayer = current;
    context.GetVariables().SetString("s.current_message_layer", current);

    // Every layer exists before anything is applied to one, whatever order the ids sort in.
    for (const auto &layer : layerRecords)
    {
        for (const CScriptBlock &block : layer.second)
        {
            if (block.GetTagName() == "lyc")
            {
                context.Replay(block);
            }
        }
    }
    for (auto &layer : layerRecords)
    {
        for (CScriptBlock &block : layer.second)
        {
            if (block.GetTagName() != "lyc")
            {
                context.Replay(std::move(block));
            }
        }
    }

    // The click glyphs were showing when the game was saved; a restored page waits without them.
    for (const auto &glyph : text.m_glyphs)
    {
        if (!glyph.second.m_linePath.empty())
        {
            context.HideRootLayer(glyph.second.m_linePath);
        }
        if (!glyph.second.m_pagePath.empty())
        {
            context.HideRootLayer(glyph.second.m_pagePath);
        }
    }

    ReplayFadingMusic(soundRecords);
    if (musicPlaying)
    {
        context.Replay(musicBlock);
    }
    for (const auto &sound : soundRecords)
    {
        if (sound.first != FADING_MUSIC_RECORD)
        {
            context.Replay(sound.second);
        }
    }
    RestoreSoundFades(soundRecords, musicPlaying, musicBlock);
}

} // namespace tavmere
