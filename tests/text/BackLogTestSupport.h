// Shared by the backlog tests: an engine stand-in that records replayed voices and names the screen area, blocks
// as the engine records them, a backlog over a fixed-metrics message layer, and readers of rendered pages.
#pragma once

#include "text/TextLayerTestSupport.h"

#include "foundation/CSerializer.h"
#include "script/CScriptBlock.h"
#include "text/CBackLog.h"
#include "text/IBackLogHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tavmere
{
namespace testing
{

class CRecordingHost : public IBackLogHost
{
public:
    void ReplayVoice(const CScriptBlock &voiceBlock) override { voices.push_back(voiceBlock); }
    CScreenArea GetScreenArea() override { return area; }

    std::vector<CScriptBlock> voices;
    CScreenArea area{640, 480, 0.0f, 0.0f};
};

// A block of game text from UTF-8 source text.
inline CScriptBlock PrintBlock(const std::string &utf8)
{
    return CScriptBlock("print", "data", Sjis(utf8));
}

inline CScriptBlock Tag(const std::string &name, const CScriptBlock::AttributeMap &attributes = {})
{
    CScriptBlock block(name);
    block.SetAttributes(attributes);
    return block;
}

// Text settings of the fixed-metrics font: a full-width character is as wide as size.
inline CFontProperty FontOfSize(int size)
{
    CFontProperty p;
    p.m_size = static_cast<uint8_t>(size);
    p.m_rubySize = 8;
    p.m_width = 20 * 24;
    p.m_height = 10 * 24;
    return p;
}

// Base characters of a rendered page, line by line, each as its advance (its font size when full-width).
inline std::vector<int> BaseAdvances(const CTextLayer &layer)
{
    std::vector<int> out;
    for (const auto &line : layer.GetLines())
        for (const auto &block : line->GetBlocks())
            for (const auto &c : block->GetBaseChars())
                out.push_back(c->GetAdvance());
    return out;
}

// The fixture every backlog test starts from: a message layer of the fixed-metrics font (24 pixels, a box of 20 x
// 10 full-width characters) and a backlog made over it.
class CBackLogFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CFontRenderer::ResetGlyphCache();
        messageLayer = MakeFixedBoxLayer(20, 10, 8);
        backlog = std::make_shared<CBackLog>(&host, messageLayer);
    }
    void TearDown() override
    {
        backlog.reset();
        messageLayer.reset();
        CFontRenderer::ResetGlyphCache();
    }

    // A fresh layer with the message layer's settings.
    std::shared_ptr<CLinkableTextLayer> NewLayer() const
    {
        auto layer = MakeFixedLayer();
        layer->GetProperty() = messageLayer->GetProperty();
        return layer;
    }

    // Prints the page's "print" blocks into a layer and hands it to the backlog, as the engine does at "rp".
    void AddPage(const CBackLog::TagList &tags, const CBackLog::FontStack &stack = {}, bool includeFont = true,
                 const std::string &annotation = "")
    {
        auto layer = NewLayer();
        for (const auto &block : tags)
            if (block.GetTagName() == "print")
                layer->Print(block.GetAttribute("data").c_str());
        backlog->AddPage(*layer, stack, tags, includeFont, annotation);
    }
    void AddTextPage(const std::string &utf8, const std::string &annotation = "")
    {
        AddPage({PrintBlock(utf8)}, {}, true, annotation);
    }

    // The text of page index of the store, rendered into a fresh layer.
    std::vector<int> RenderedAdvances(CBackLog &from, size_t index)
    {
        auto layer = NewLayer();
        from.RenderPage(layer.get(), from.GetFontStacks()[index], from.GetTagLists()[index], false);
        return BaseAdvances(*layer);
    }

    CTweenRegistryGuard tweens;
    CRecordingHost host;
    std::shared_ptr<CLinkableTextLayer> messageLayer;
    std::shared_ptr<CBackLog> backlog;
};

// The stored form of a backlog, and a backlog loaded from bytes.
inline std::shared_ptr<CMemory> SaveBackLog(const CBackLog &backlog)
{
    CSerializer writer;
    backlog.Save(writer);
    return writer.GetBuffer();
}

inline void LoadBackLog(CBackLog &backlog, const std::shared_ptr<CMemory> &bytes)
{
    CSerializer reader;
    reader.SetBuffer(bytes);
    backlog.Load(reader);
}

} // namespace testing
} // namespace tavmere
