// Text settings: reading tag parameters, the comma text form and the stored form.
#include "text/CFontProperty.h"

#include "foundation/CSerializer.h"
#include "foundation/StringUtil.h"
#include "graphics/LayerProperties.h"

#include <algorithm>
#include <vector>

namespace tavmere
{

namespace
{

using Property = CTextLayer::CProperty;
using STYLE = Property::STYLE;

// Pairs a parameter key with a pointer to an int field of CProperty, so one table drives reading
// (Parse), naming (GetParameterNames) and writing (ToString) of a whole group with the same loop.
struct IntField
{
    const char *key;
    int32_t Property::*member;
};

// Plain integers, in the order both the parser and the text form handle them.
const IntField kBoxFields[] = {
    {"left", &Property::m_left},
    {"top", &Property::m_top},
    {"width", &Property::m_width},
    {"height", &Property::m_height},
    {"entirealpha", &Property::m_entireAlpha},
    {"entireanchorx", &Property::m_entireAnchorX},
    {"entireanchory", &Property::m_entireAnchorY},
    {"entirerotate", &Property::m_entireRotate},
    {"alpha", &Property::m_alpha},
    {"rotate", &Property::m_rotate},
};

// Spacing numbers: Parse reads them after the sizes, and ToString writes them in that same place.
const IntField kSpacingFields[] = {
    {"spacetop", &Property::m_spaceTop},       {"spacemiddle", &Property::m_spaceMiddle},
    {"spacebottom", &Property::m_spaceBottom}, {"kerning", &Property::m_kerning},
    {"rubykerning", &Property::m_rubyKerning},
};

// The box and spacing numbers that line layout adds up. Scripts and save files can give any int; held to this
// range (far beyond any screen), a line's sums of widths, kernings and spaces cannot overflow.
constexpr int32_t kLayoutLimit = 1 << 20;

// Clamps each listed field into [-1048576, 1048576]; for example, a width of 5000000 becomes
// 1048576 and a kerning of -2000000 becomes -1048576. Alpha, rotation, scales and colours are not
// in the list and pass unchanged. Both Parse and Load end with this call, so numbers from scripts
// and from saves are held to the same range.
void BoundLayoutNumbers(Property &p)
{
    for (int32_t *value : {&p.m_left, &p.m_top, &p.m_width, &p.m_height, &p.m_entireAnchorX, &p.m_entireAnchorY,
                           &p.m_spaceTop, &p.m_spaceMiddle, &p.m_spaceBottom, &p.m_kerning, &p.m_rubyKerning})
        *value = std::min(std::max(*value, -kLayoutLimit), kLayoutLimit);
}

// 16.16 fixed point, given and written as percent.
const IntField kScaleFields[] = {
    {"entirexscale", &Property::m_entireXScale},
    {"entireyscale", &Property::m_entireYScale},
    {"xscale", &Property::m_xScale},
    {"yscale", &Property::m_yScale},
};

// Sizes are single bytes: Parse casts the parsed int to uint8_t, which keeps its low 8 bits, so
// "300" is stored as 44.
const struct
{
    const char *key;
    uint8_t Property::*member;
} kSizeFields[] = {{"size", &Property::m_size}, {"rubysize", &Property::m_rubySize}};

// Parse reads these as base-16 unsigned 32-bit values, and ToString writes them with a "0x"
// prefix.
const struct
{
    const char *key;
    uint32_t Property::*member;
} kColorFields[] = {
    {"color", &Property::m_color},
    {"shadowcolor", &Property::m_shadowColor},
    {"outlinecolor", &Property::m_outlineColor},
};

const struct
{
    const char *key;
    std::string Property::*member;
} kFaceFields[] = {{"face", &Property::m_face}, {"rubyface", &Property::m_rubyFace}};

const struct
{
    const char *key;
    bool Property::*member;
} kFlagFields[] = {
    {"anchorcenter", &Property::m_anchorCenter},
    {"visible", &Property::m_visible},
    {"vertical", &Property::m_vertical},
    {"hung", &Property::m_hung},
};

// The index into this array is the stored m_align value: 0 is left and 3 is equalize.
const char *const kAlignNames[] = {"left", "center", "right", "equalize"};

// In bit order, which is also the order of the text form.
const struct
{
    const char *name;
    STYLE bits;
} kStyleNames[] = {
    {"single", STYLE::SINGLE}, {"shadow", STYLE::SHADOW},       {"outline", STYLE::OUTLINE},     {"bold", STYLE::BOLD},
    {"italic", STYLE::ITALIC}, {"underline", STYLE::UNDERLINE}, {"strikeout", STYLE::STRIKEOUT},
};

// Appends ",key,value" with the value unchanged, so a key/value pair adds two comma-separated
// items to the text form.
void AppendPair(std::string &out, const char *key, const std::string &value)
{
    out += ',';
    out += key;
    out += ',';
    out += value;
}

} // namespace

// Only keys present in parameters change a field; absent keys keep the current value, so repeated
// calls layer settings over one another. The groups are read in table order, then layermode, align
// and style.
void CFontProperty::Parse(const ParameterMap &parameters)
{
    // Points into the map's own string, or is null when the key is absent; the pointer is used
    // only within this call.
    auto find = [&](const char *key) -> const std::string * {
        auto it = parameters.find(key);
        return it != parameters.end() ? &it->second : nullptr;
    };

    for (const IntField &field : kBoxFields)
        if (const std::string *v = find(field.key))
            this->*field.member = DecimalToInt(*v);
    for (const auto &field : kSizeFields)
        if (const std::string *v = find(field.key))
            this->*field.member = static_cast<uint8_t>(DecimalToInt(*v));
    for (const IntField &field : kSpacingFields)
        if (const std::string *v = find(field.key))
            this->*field.member = DecimalToInt(*v);
    // Percent becomes 16.16 fixed point, so "100" means a scale of 1.0.
    for (const IntField &field : kScaleFields)
        if (const std::string *v = find(field.key))
            this->*field.member = PercentToFixed(DecimalToInt(*v));
    for (const auto &field : kColorFields)
        if (const std::string *v = find(field.key))
            this->*field.member = ReadUnsigned32(v->c_str(), 16);
    for (const auto &field : kFaceFields)
        if (const std::string *v = find(field.key))
            this->*field.member = *v;
    // Any nonzero decimal means true; "0" or text that DecimalToInt reads as 0 means false.
    for (const auto &field : kFlagFields)
        if (const std::string *v = find(field.key))
            this->*field.member = DecimalToInt(*v) != 0;

    // The layer mode changes only when a value is given and ParseLayerMode returns true; otherwise
    // the previous mode stays.
    int mode = 0;
    if (const std::string *v = find("layermode"); v && ParseLayerMode(*v, mode))
        m_layerMode = static_cast<IDisplayObject::LAYER_MODE>(mode);

    // The match is exact and case-sensitive; a name that is not in kAlignNames leaves m_align as
    // it was.
    if (const std::string *v = find("align"))
    {
        for (int32_t i = 0; i < 4; ++i)
            if (*v == kAlignNames[i])
                m_align = i;
    }

    // Each comma-separated word ORs its bits into m_style, and unknown words are ignored. Bits
    // that are already set are never cleared here, so "bold" followed later by "italic" yields
    // both. "outline_shadow" adds OUTLINE and SHADOW together.
    if (const std::string *v = find("style"))
    {
        std::vector<std::string> words;
        SplitTokens(v->c_str(), words, ",");
        for (const std::string &word : words)
        {
            if (word == "outline_shadow")
                m_style |= STYLE::OUTLINE | STYLE::SHADOW;
            for (const auto &style : kStyleNames)
                if (word == style.name)
                    m_style |= style.bits;
        }
    }
    // Runs after all fields are read, so the clamp also applies to values that Parse left
    // untouched.
    BoundLayoutNumbers(*this);
}

// Lists every key that Parse reads, in the same order: the table groups first, then the three keys
// Parse handles separately.
std::vector<std::string> CFontProperty::GetParameterNames()
{
    std::vector<std::string> names;
    for (const IntField &field : kBoxFields)
        names.push_back(field.key);
    for (const auto &field : kSizeFields)
        names.push_back(field.key);
    for (const IntField &field : kSpacingFields)
        names.push_back(field.key);
    for (const IntField &field : kScaleFields)
        names.push_back(field.key);
    for (const auto &field : kColorFields)
        names.push_back(field.key);
    for (const auto &field : kFaceFields)
        names.push_back(field.key);
    for (const auto &field : kFlagFields)
        names.push_back(field.key);
    for (const char *key : {"layermode", "align", "style"})
        names.push_back(key);
    return names;
}

std::string CFontProperty::ToString() const
{
    // The output is "font" followed by key/value pairs, for example "font,left,0,top,0,...".
    // Numbers are written in decimal, and scales are turned back into percent.
    std::string out = "font";
    for (const IntField &field : kBoxFields)
        AppendPair(out, field.key, std::to_string(this->*field.member));
    for (const auto &field : kSizeFields)
        AppendPair(out, field.key, std::to_string(this->*field.member));
    for (const IntField &field : kSpacingFields)
        AppendPair(out, field.key, std::to_string(this->*field.member));
    for (const IntField &field : kScaleFields)
        AppendPair(out, field.key, std::to_string(FixedToPercent(this->*field.member)));
    for (const auto &field : kColorFields)
        AppendPair(out, field.key, "0x" + IntToHexString(static_cast<int>(this->*field.member), false, true));
    for (const auto &field : kFaceFields)
        AppendPair(out, field.key, this->*field.member);
    for (const auto &field : kFlagFields)
        AppendPair(out, field.key, this->*field.member ? "1" : "0");
    // Written only when LayerModeName gives a name; otherwise the text form has no layermode pair.
    if (const char *mode = LayerModeName(m_layerMode))
        AppendPair(out, "layermode", mode);
    // An m_align outside 0..3 writes no align pair at all.
    if (m_align >= 0 && m_align < 4)
        AppendPair(out, "align", kAlignNames[m_align]);

    // The style words are joined with a backslash before each comma, so BOLD with ITALIC gives
    // "bold\,italic". With no bits set, the text ends with ",style," and an empty value.
    std::string styles;
    for (const auto &style : kStyleNames)
    {
        if (!HasFlag(m_style, style.bits))
            continue;
        if (!styles.empty())
            styles += "\\,";
        styles += style.name;
    }
    AppendPair(out, "style", styles);
    return out;
}

// Each field is written under its own FIELD_ id. Booleans and the two sizes take one byte each;
// every other number is written as a 32-bit integer. Colours and style are written as 32-bit
// integers as well.
void CFontProperty::Save(CSerializer &archive) const
{
    archive.WriteInt32(m_left, FIELD_LEFT);
    archive.WriteInt32(m_top, FIELD_TOP);
    archive.WriteInt32(m_width, FIELD_WIDTH);
    archive.WriteInt32(m_height, FIELD_HEIGHT);
    archive.WriteInt32(m_entireAlpha, FIELD_ENTIRE_ALPHA);
    archive.WriteInt32(m_entireAnchorX, FIELD_ENTIRE_ANCHOR_X);
    archive.WriteInt32(m_entireAnchorY, FIELD_ENTIRE_ANCHOR_Y);
    archive.WriteByte(m_anchorCenter, FIELD_ANCHOR_CENTER);
    archive.WriteInt32(m_entireXScale, FIELD_ENTIRE_X_SCALE);
    archive.WriteInt32(m_entireYScale, FIELD_ENTIRE_Y_SCALE);
    archive.WriteInt32(m_entireRotate, FIELD_ENTIRE_ROTATE);
    archive.WriteInt32(m_layerMode, FIELD_LAYER_MODE);
    archive.WriteByte(m_visible, FIELD_VISIBLE);
    archive.WriteInt32(m_alpha, FIELD_ALPHA);
    archive.WriteInt32(m_xScale, FIELD_X_SCALE);
    archive.WriteInt32(m_yScale, FIELD_Y_SCALE);
    archive.WriteInt32(m_rotate, FIELD_ROTATE);
    archive.WriteString(m_face, FIELD_FACE);
    archive.WriteString(m_rubyFace, FIELD_RUBY_FACE);
    archive.WriteByte(m_size, FIELD_SIZE);
    archive.WriteByte(m_rubySize, FIELD_RUBY_SIZE);
    archive.WriteInt32(m_spaceTop, FIELD_SPACE_TOP);
    archive.WriteInt32(m_spaceMiddle, FIELD_SPACE_MIDDLE);
    archive.WriteInt32(m_spaceBottom, FIELD_SPACE_BOTTOM);
    archive.WriteInt32(m_kerning, FIELD_KERNING);
    archive.WriteInt32(m_rubyKerning, FIELD_RUBY_KERNING);
    archive.WriteInt32(m_color, FIELD_COLOR);
    archive.WriteInt32(m_shadowColor, FIELD_SHADOW_COLOR);
    archive.WriteInt32(m_outlineColor, FIELD_OUTLINE_COLOR);
    archive.WriteInt32(m_align, FIELD_ALIGN);
    archive.WriteInt32(m_style, FIELD_STYLE);
    archive.WriteByte(m_vertical, FIELD_VERTICAL);
    archive.WriteByte(m_hung, FIELD_HUNG);
}

// Reads the same set of field ids that Save writes, though in a different order, and finishes by
// clamping the layout numbers as Parse does.
void CFontProperty::Load(CSerializer &archive)
{
    archive.ReadString(m_face, FIELD_FACE);
    archive.ReadString(m_rubyFace, FIELD_RUBY_FACE);
    archive.ReadInt32(m_left, FIELD_LEFT);
    archive.ReadInt32(m_top, FIELD_TOP);
    archive.ReadInt32(m_width, FIELD_WIDTH);
    archive.ReadInt32(m_height, FIELD_HEIGHT);
    archive.ReadInt32(m_entireAnchorX, FIELD_ENTIRE_ANCHOR_X);
    archive.ReadInt32(m_entireAnchorY, FIELD_ENTIRE_ANCHOR_Y);
    archive.ReadByte(m_anchorCenter, FIELD_ANCHOR_CENTER);
    archive.ReadInt32(m_entireAlpha, FIELD_ENTIRE_ALPHA);
    archive.ReadInt32(m_entireXScale, FIELD_ENTIRE_X_SCALE);
    archive.ReadInt32(m_entireYScale, FIELD_ENTIRE_Y_SCALE);
    archive.ReadInt32(m_entireRotate, FIELD_ENTIRE_ROTATE);
    archive.ReadInt32(m_layerMode, FIELD_LAYER_MODE);
    archive.ReadByte(m_visible, FIELD_VISIBLE);
    archive.ReadInt32(m_alpha, FIELD_ALPHA);
    archive.ReadInt32(m_xScale, FIELD_X_SCALE);
    archive.ReadInt32(m_yScale, FIELD_Y_SCALE);
    archive.ReadInt32(m_rotate, FIELD_ROTATE);
    archive.ReadByte(m_size, FIELD_SIZE);
    archive.ReadByte(m_rubySize, FIELD_RUBY_SIZE);
    archive.ReadInt32(m_spaceTop, FIELD_SPACE_TOP);
    archive.ReadInt32(m_spaceMiddle, FIELD_SPACE_MIDDLE);
    archive.ReadInt32(m_spaceBottom, FIELD_SPACE_BOTTOM);
    archive.ReadInt32(m_color, FIELD_COLOR);
    archive.ReadInt32(m_shadowColor, FIELD_SHADOW_COLOR);
    archive.ReadInt32(m_outlineColor, FIELD_OUTLINE_COLOR);
    archive.ReadInt32(m_align, FIELD_ALIGN);
    archive.ReadInt32(m_style, FIELD_STYLE);
    archive.ReadByte(m_vertical, FIELD_VERTICAL);
    archive.ReadByte(m_hung, FIELD_HUNG);
    archive.ReadInt32(m_kerning, FIELD_KERNING);
    archive.ReadInt32(m_rubyKerning, FIELD_RUBY_KERNING);
    BoundLayoutNumbers(*this);
}

} // namespace tavmere
