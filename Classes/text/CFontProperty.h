// Text settings as a value that font tags stack, save games and backlog pages store, and scripts read back as
// one tag-shaped comma text.
#pragma once

#include "foundation/ISerializable.h"
#include "text/CTextLayer.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tavmere
{

class CFontProperty : public CTextLayer::CProperty, public ISerializable
{
public:
    // Field ids of the stored form (32 is not used).
    enum FIELD : uint32_t
    {
        FIELD_FACE = 1,
        FIELD_RUBY_FACE = 2,
        FIELD_LEFT = 3,
        FIELD_TOP = 4,
        FIELD_WIDTH = 5,
        FIELD_HEIGHT = 6,
        FIELD_ENTIRE_ANCHOR_X = 7,
        FIELD_ENTIRE_ANCHOR_Y = 8,
        FIELD_ANCHOR_CENTER = 9,
        FIELD_ENTIRE_ALPHA = 10,
        FIELD_ENTIRE_X_SCALE = 11,
        FIELD_ENTIRE_Y_SCALE = 12,
        FIELD_ENTIRE_ROTATE = 13,
        FIELD_LAYER_MODE = 14,
        FIELD_VISIBLE = 15,
        FIELD_ALPHA = 16,
        FIELD_X_SCALE = 17,
        FIELD_Y_SCALE = 18,
        FIELD_ROTATE = 19,
        FIELD_SIZE = 20,
        FIELD_RUBY_SIZE = 21,
        FIELD_SPACE_TOP = 22,
        FIELD_SPACE_MIDDLE = 23,
        FIELD_SPACE_BOTTOM = 24,
        FIELD_COLOR = 25,
        FIELD_SHADOW_COLOR = 26,
        FIELD_OUTLINE_COLOR = 27,
        FIELD_ALIGN = 28,
        FIELD_STYLE = 29,
        FIELD_VERTICAL = 30,
        FIELD_HUNG = 31,
        FIELD_KERNING = 33,
        FIELD_RUBY_KERNING = 34,
    };

    using ParameterMap = std::map<std::string, std::string>;

    CFontProperty() = default;
    CFontProperty(const CFontProperty &) = default;
    explicit CFontProperty(const CTextLayer::CProperty &property) : CTextLayer::CProperty(property) {}
    CFontProperty &operator=(const CFontProperty &) = default;
    ~CFontProperty() override = default;

    // Sets the fields whose keys the tag's parameters hold; the others keep their values. Numbers are read as
    // atoi reads them, scales as percent, colours as hexadecimal with or without "0x", flags as numbers not 0.
    // Unknown layer modes and alignments change nothing; style words add bits and never clear one.
    void Parse(const ParameterMap &parameters);
    // Every key that Parse reads.
    static std::vector<std::string> GetParameterNames();

    // "font,left,0,top,0,...": every field as key,value pairs (a face is written as it is, commas included),
    // the style's names joined by "\," so that the list stays one value.
    std::string ToString() const;

    void Save(CSerializer &archive) const override;
    void Load(CSerializer &archive) override;
};

} // namespace tavmere
