/*
 * Exercises the conversions and the attribute parsing that turn string key/value pairs into
 * display-object state: percentages to 16.16 fixed point and back, layer-mode keywords,
 * leading-integer parsing, and ApplyLayerProperties, which feeds each recognised key to its setter
 * on the object. Each test builds fresh objects through Apply, so a case sees only its own
 * attributes laid over the object's defaults.
 */
#include "graphics/LayerProperties.h"
#include "graphics/CDisplayObject.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <string>

using namespace tavmere;

TEST(PercentToFixed, TruncatesTowardZero)
{
    // Percent p becomes p * 65536 / 100 with the fraction dropped toward zero: 33 gives 21626.88,
    // so 21626, and -1 gives -655.36, so -655.
    const int cases[][2] = {{100, 65536},       {150, 98304},      {33, 21626}, {1, 655},
                            {-50, -32768},      {-150, -98304},    {0, 0},      {-1, -655},
                            {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}}; // beyond 16.16's range: clamped
    for (const auto &c : cases)
        EXPECT_EQ(PercentToFixed(c[0]), c[1]) << c[0];
}

TEST(FixedToPercent, TruncatesTowardZero)
{
    // The inverse, value * 100 / 65536, also truncated: 21626 gives 32.99, so 32. INT_MAX gives
    // 3276799 rather than a wrapped value, so the product must not overflow an int.
    const int cases[][2] = {{65536, 100},  {0x18000, 150}, {21626, 32}, {-32768, -50},      {-21626, -32},
                            {655, 0},      {-655, 0},      {0, 0},      {INT_MAX, 3276799}, {INT_MIN, -3276800},
                            {-65536, -100}};
    for (const auto &c : cases)
        EXPECT_EQ(FixedToPercent(c[0]), c[1]) << c[0];
}

TEST(LayerModeKeywords, ReadAndWriteTheFourNamedModes)
{
    const std::pair<const char *, int> named[] = {{"normal", 0}, {"add", 1}, {"multiply", 2}, {"screen", 4}};
    for (const auto &c : named)
    {
        int mode = -1;
        EXPECT_TRUE(ParseLayerMode(c.first, mode)) << c.first;
        EXPECT_EQ(mode, c.second);
        EXPECT_STREQ(LayerModeName(c.second), c.first);
    }
    // Matching is exact and case-sensitive: a capital letter, an unknown word, an empty string or
    // a trailing space all fail.
    for (const char *other : {"Normal", "colorkey", "", "add "})
    {
        int mode = 7;
        EXPECT_FALSE(ParseLayerMode(other, mode)) << other;
        // A failed parse leaves the output untouched, which is why it starts at 7 rather than at a
        // valid mode.
        EXPECT_EQ(mode, 7);
    }
    // Mode 3 sits between multiply (2) and screen (4) with no keyword, as do negative values.
    EXPECT_EQ(LayerModeName(3), nullptr);
    EXPECT_EQ(LayerModeName(-1), nullptr);
}

TEST(ParseAttributeInt, ReadsLeadingNumber)
{
    // Leading whitespace and one sign are skipped, digits are read up to the first non-digit, hex
    // prefixes are not understood ("0x10" stops at the x), and values beyond int saturate at
    // INT_MAX or INT_MIN.
    const std::pair<const char *, int> cases[] = {
        {"12px", 12},
        {"abc", 0},
        {"  -7", -7},
        {"+3", 3},
        {"", 0},
        {"-", 0},
        {"1.9", 1},
        {"\t 42 ", 42},
        {"0x10", 0},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"-2147483648", INT_MIN},
        {"2147483647", INT_MAX},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseAttributeInt(c.first), c.second) << '"' << c.first << '"';
}

namespace
{

// A default-constructed object with the given attributes applied, so a test can compare it against
// another fresh object to see which getters moved.
std::shared_ptr<CDisplayObject> Apply(const std::map<std::string, std::string> &attributes)
{
    auto object = std::make_shared<CDisplayObject>();
    ApplyLayerProperties(object, attributes);
    return object;
}

} // namespace

TEST(ApplyLayerProperties, EachKeyReachesItsSetter)
{
    // Clip is x, y, width, height, so "10,20,100,50" gives right 10 + 100 - 1 = 109 and bottom 20
    // + 50 - 1 = 69. Rotate -450 keeps its sign and wraps to -90. Scales pass through
    // PercentToFixed: 50 gives 32768. The unknown key must simply be skipped.
    auto o = Apply({{"left", "12px"},
                    {"top", "-3"},
                    {"alpha", "300"},
                    {"anchorx", "4"},
                    {"anchory", "5"},
                    {"rotate", "-450"},
                    {"xscale", "50"},
                    {"yscale", "150"},
                    {"reversex", "false"},
                    {"reversey", ""},
                    {"visible", "0"},
                    {"clip", "10,20,100,50"},
                    {"layermode", "screen"},
                    {"unknown", "1"}});
    EXPECT_EQ(o->GetX(), 12);
    EXPECT_EQ(o->GetY(), -3);
    EXPECT_EQ(o->GetAlpha(), 300); // not clamped
    EXPECT_EQ(o->GetAnchorX(), 4);
    EXPECT_EQ(o->GetAnchorY(), 5);
    EXPECT_EQ(o->GetRotate(), -90);
    EXPECT_EQ(o->GetXScale(), 32768);
    EXPECT_EQ(o->GetYScale(), 98304);
    EXPECT_TRUE(o->GetReverseX()); // only "0" turns a flag off
    EXPECT_TRUE(o->GetReverseY());
    EXPECT_FALSE(o->GetVisible());
    EXPECT_EQ(o->GetClip().GetX(), 10);
    EXPECT_EQ(o->GetClip().GetY(), 20);
    EXPECT_EQ(o->GetClip().GetRight(), 109);
    EXPECT_EQ(o->GetClip().GetBottom(), 69);
    EXPECT_EQ(o->GetLayerMode(), IDisplayObject::SCREEN);
}

TEST(ApplyLayerProperties, EveryListedNameReachesASetter)
{
    EXPECT_EQ(LayerPropertyNames().size(), 13u);
    for (const std::string &name : LayerPropertyNames())
    {
        bool read = false;
        // Four values cover every kind of property: "7" for numbers and for turning a flag on, "0"
        // for turning one off, four numbers for clip and a keyword for layer mode; a name passes
        // if any one of them moves any getter.
        for (const char *value : {"7", "0", "1,2,3,4", "add"})
        {
            const auto changed = Apply({{name, value}});
            const auto unchanged = Apply({});
            read = read || changed->GetX() != unchanged->GetX() || changed->GetY() != unchanged->GetY() ||
                   changed->GetAlpha() != unchanged->GetAlpha() || changed->GetAnchorX() != unchanged->GetAnchorX() ||
                   changed->GetAnchorY() != unchanged->GetAnchorY() || changed->GetRotate() != unchanged->GetRotate() ||
                   changed->GetXScale() != unchanged->GetXScale() || changed->GetYScale() != unchanged->GetYScale() ||
                   changed->GetReverseX() != unchanged->GetReverseX() ||
                   changed->GetReverseY() != unchanged->GetReverseY() ||
                   changed->GetVisible() != unchanged->GetVisible() ||
                   changed->GetClip().GetRight() != unchanged->GetClip().GetRight() ||
                   changed->GetLayerMode() != unchanged->GetLayerMode();
        }
        EXPECT_TRUE(read) << name;
    }
}

TEST(ApplyLayerProperties, UnreadableValuesChangeNothingOrReadAsZero)
{
    struct Case
    {
        const char *key;
        const char *value;
        bool (*check)(const CDisplayObject &);
    };
    const Case cases[] = {
        {"left", "abc", [](const CDisplayObject &o) { return o.GetX() == 0; }},
        {"xscale", "0", [](const CDisplayObject &o) { return o.GetXScale() == 0 && o.GetDirtyFlags() == 0; }},
        {"clip", "10,20,100", [](const CDisplayObject &o) { return o.GetClip().GetWidth() == 0; }},
        {"clip", "1,2,3,4,5", [](const CDisplayObject &o) { return o.GetClip().GetWidth() == 0; }},
        {"layermode", "Add", [](const CDisplayObject &o) { return o.GetLayerMode() == IDisplayObject::NORMAL; }},
        {"layermode", "colorkey", [](const CDisplayObject &o) { return o.GetLayerMode() == IDisplayObject::NORMAL; }},
        {"layermode", "multiply", [](const CDisplayObject &o) { return o.GetLayerMode() == IDisplayObject::MULTIPLY; }},
        {"layermode", "add", [](const CDisplayObject &o) { return o.GetLayerMode() == IDisplayObject::ADD; }},
        {"reversex", "0", [](const CDisplayObject &o) { return !o.GetReverseX(); }},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(c.check(*Apply({{c.key, c.value}}))) << c.key << "=" << c.value;
}

TEST(ApplyLayerProperties, RotateAndScaleLeaveMatrixAndShapeBits)
{
    auto o = std::make_shared<CDisplayObject>();
    // Matrix update and a draw clear the object's dirty flags first, so the expected 3 comes from
    // the two properties alone.
    o->UpdateMatrix();
    o->Draw(CMatrix2D(), 255.0f);
    ASSERT_EQ(o->GetDirtyFlags(), 0);
    ApplyLayerProperties(o, {{"rotate", "10"}, {"xscale", "200"}});
    EXPECT_EQ(o->GetDirtyFlags(), 3);
}

TEST(ApplyLayerProperties, EmptyObjectIsIgnored)
{
    // Passes as long as a null object is tolerated without a crash; there is nothing to check
    // afterwards.
    ApplyLayerProperties(nullptr, {{"left", "1"}});
}
