// The first-light scene: a small layer tree (opaque background, rotated and scaled alpha sprite, multiply layer,
// clipped layer inside a moved group) on a 64 x 48 screen, built through any renderer's layer and surface
// factories so that every renderer can draw the same picture.
#pragma once

#include "foundation/CRect.h"
#include "graphics/CDisplayObject.h"
#include "graphics/CLayerNameLess.h"
#include "graphics/ILayer.h"
#include "graphics/ILayerFactory.h"
#include "graphics/ISurface.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace tavmere
{
namespace test
{

// A group node: children drawn in layer-name order inside the group's own transform.
class CGroup : public CDisplayObject
{
public:
    std::map<std::string, std::shared_ptr<IDisplayObject>, CLayerNameLess> children;

    void OnUpdate(const CMatrix2D &world, float alpha, int) override
    {
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            it->second->Update(world, alpha);
    }
    void OnDraw(const CMatrix2D &world, float alpha, int) override
    {
        for (auto &child : children)
            child.second->Draw(world, alpha);
    }
};

class CFirstLightScene
{
public:
    static constexpr int WIDTH = 64;
    static constexpr int HEIGHT = 48;

    CFirstLightScene(ILayerFactory &layers, ISurfaceFactory &surfaces) : m_layers(layers), m_surfaces(surfaces)
    {
        // "0": opaque background, B = 4x, G = 5y, R = 100.
        auto background = NewSurface(64, 48, ISurface::BITS_24);
        background->Lock();
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                Put(*background, x, y, (x * 4) & 255, (y * 5) & 255, 100, 0);
        background->Unlock();
        root.children["0"] = Layer(background);

        // "9": 8 x 8 sprite, red at alpha 255 for x < 4, cyan at alpha 128 for x >= 4; anchored at its
        // centre, placed at (20, 10), turned 90 degrees and doubled. Image (x, y) lands at (32 - 2y, 6 + 2x).
        auto sprite = NewSurface(8, 8, ISurface::BITS_32);
        sprite->Lock();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                x < 4 ? Put(*sprite, x, y, 0, 0, 255, 255) : Put(*sprite, x, y, 255, 255, 0, 128);
        sprite->Unlock();
        auto spriteLayer = Layer(sprite);
        spriteLayer->SetLeft(20);
        spriteLayer->SetTop(10);
        spriteLayer->SetAnchorX(4);
        spriteLayer->SetAnchorY(4);
        spriteLayer->SetRotate(90);
        spriteLayer->SetXScale(131072);
        spriteLayer->SetYScale(131072);
        root.children["9"] = spriteLayer;

        // "10": multiply by (B 128, G 64, R 255) over 28..43 x 4..11. Named 10, it comes after 9 by value
        // (as text it would come first), so it multiplies the sprite where they overlap.
        auto tint = NewSurface(16, 8, ISurface::BITS_24);
        tint->Lock();
        tint->Fill(0x00FF4080);
        tint->Unlock();
        auto tintLayer = Layer(tint);
        tintLayer->SetLeft(28);
        tintLayer->SetTop(4);
        tintLayer->SetLayerMode(IDisplayObject::MULTIPLY);
        root.children["10"] = tintLayer;

        // "grp" moved by (4, 0) holding a layer at (4, 30) at alpha 128 that shows the clip (4, 4, 6 x 5)
        // of a 16 x 16 image with B = 16x, G = 16y, alpha 255: screen (8 + i, 30 + j) shows image (4 + i, 4 + j).
        auto checker = NewSurface(16, 16, ISurface::BITS_32);
        checker->Lock();
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                Put(*checker, x, y, x * 16, y * 16, 0, 255);
        checker->Unlock();
        auto clipped = Layer(checker);
        clipped->SetLeft(4);
        clipped->SetTop(30);
        clipped->SetAlpha(128);
        clipped->SetClip(CRect(4, 4, 6, 5, true));
        auto group = std::make_shared<CGroup>();
        group->SetLeft(4);
        group->children["a"] = clipped;
        root.children["grp"] = group;
    }

    CGroup root;

private:
    std::shared_ptr<ISurface> NewSurface(int w, int h, ISurface::PIXEL_BITS bits)
    {
        auto s = m_surfaces.Create();
        s->Init(w, h, bits, 0);
        return s;
    }

    std::shared_ptr<ILayer> Layer(const std::shared_ptr<ISurface> &surface)
    {
        auto layer = m_layers.Create();
        layer->SetSurface(surface);
        return layer;
    }

    static void Put(ISurface &s, int x, int y, int b, int g, int r, int a)
    {
        uint8_t *p = s.GetLine(y) + x * 4;
        p[0] = uint8_t(b);
        p[1] = uint8_t(g);
        p[2] = uint8_t(r);
        p[3] = uint8_t(a);
    }

    ILayerFactory &m_layers;
    ISurfaceFactory &m_surfaces;
};

} // namespace test
} // namespace tavmere
