// What a message layer shows besides its text: the click glyph's settings, and the layer it shows as an
// indicator (automode) or behind the backlog. Both are saved with every game.
#pragma once

#include "foundation/CPoint.h"
#include "foundation/ISerializable.h"

#include <string>

namespace tavmere
{

class CSerializer;

// Click-glyph settings of one message layer.
class CGlyphInfo : public ISerializable
{
public:
    void Save(CSerializer &archive) const override;
    void Load(CSerializer &archive) override;

    bool m_homing = false;
    bool m_lineEnabled = false;
    bool m_pageEnabled = false;
    std::string m_linePath;
    std::string m_pagePath;
    CPoint m_linePosition;
    CPoint m_pagePosition;
};

// The layer a message layer shows as an indicator (automode) or behind the backlog.
class CIconInfo : public ISerializable
{
public:
    void Save(CSerializer &archive) const override;
    void Load(CSerializer &archive) override;

    bool enabled = false;
    std::string layer;
};

} // namespace tavmere
