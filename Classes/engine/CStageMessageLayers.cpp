// The stage's message layers: the named text layers that message text, the backlog and the message-layer tags
// write into, each inside the layer tree or beside it.
#include "engine/CStage.h"

#include "files/CConfinedFileFactory.h"
#include "graphics/CTavmereLayer.h"
#include "text/CFontRenderer.h"
#include "text/CFreeTypeFont.h"
#include "text/CLinkableTextLayer.h"
#include "text/CRenderedFont.h"
#include "text/CSystemFont.h"

namespace tavmere
{

void CStage::SelectMessageLayer(const std::string &name, int mode)
{
    if (!HasRenderer())
    {
        return;
    }
    auto found = m_messageLayers.find(name);
    if (found == m_messageLayers.end())
    {
        // Fonts are looked for in this order: font files, pre-rendered fonts, the system's faces. A face that
        // names a file is the script's choice, so only files inside the game are read as fonts; a face by
        // family name still reaches the system's faces.
        const std::shared_ptr<CFileFactory> files = std::make_shared<CConfinedFileFactory>();
        std::vector<std::shared_ptr<CFont>> fonts = {std::make_shared<CFreeTypeFont>(files),
                                                     std::make_shared<CRenderedFont>(m_imageLoaders, files),
                                                     std::make_shared<CSystemFont>()};
        auto layer = std::make_shared<CLinkableTextLayer>(
            std::make_shared<CFontRenderer>(std::move(fonts), m_surfaceFactory), m_layerFactory, m_surfaceFactory);
        layer->SetCharset(m_charset);
        if (mode > 0)
        {
            m_rootLayerSet->SetChild(name, std::make_shared<CTavmereLayer>(m_surfaceManager, layer, true));
        }
        found = m_messageLayers.emplace(name, CMessageLayerEntry{layer, mode > 0}).first;
    }
    else if (mode != 0)
    {
        CMessageLayerEntry &entry = found->second;
        if (entry.attached)
        {
            // The tree's node goes with the layer it shows; the text goes on in a copy.
            m_rootLayerSet->SetChild(name, nullptr);
            std::unique_ptr<IDisplayObject> copy(entry.layer->Clone(true));
            if (auto *text = dynamic_cast<CLinkableTextLayer *>(copy.get()))
            {
                copy.release();
                entry.layer.reset(text);
            }
        }
        entry.attached = mode > 0;
        if (entry.attached)
        {
            m_rootLayerSet->SetChild(name, std::make_shared<CTavmereLayer>(m_surfaceManager, entry.layer, true));
        }
    }
    m_currentMessageLayer = found->second.layer;
}

std::vector<std::shared_ptr<CLinkableTextLayer>> CStage::DetachedMessageLayers() const
{
    // A copy: a link's callback may select message layers while the passes walk them.
    std::vector<std::shared_ptr<CLinkableTextLayer>> layers;
    for (const auto &entry : m_messageLayers)
    {
        if (!entry.second.attached)
        {
            layers.push_back(entry.second.layer);
        }
    }
    return layers;
}

void CStage::SetEndGlyph(const std::shared_ptr<ILayer> &glyph)
{
    if (m_currentMessageLayer)
    {
        m_currentMessageLayer->SetEndGlyph(glyph);
    }
}

} // namespace tavmere
