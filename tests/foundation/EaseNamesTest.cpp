// The ease names of the tween tags against the curve numbers of the tween library, and the two defaults.
#include "foundation/EaseNames.h"
#include "foundation/TTween.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace tavmere;

// Thirty-one names, each mapped both ways: name to curve number and number back to the same name.
TEST(EaseNames, EachNameSelectsTheCurveOfItsFamilyAndDirection)
{
    struct Case
    {
        const char *name;
        int ease;
    };
    const Case cases[] = {
        {"none", EASE_TYPE::NONE},
        {"easein_quad", EASE_TYPE::EASEIN_QUAD},
        {"easeout_quad", EASE_TYPE::EASEOUT_QUAD},
        {"easeinout_quad", EASE_TYPE::EASEINOUT_QUAD},
        {"easein_cubic", EASE_TYPE::EASEIN_CUBIC},
        {"easeout_cubic", EASE_TYPE::EASEOUT_CUBIC},
        {"easeinout_cubic", EASE_TYPE::EASEINOUT_CUBIC},
        {"easein_quart", EASE_TYPE::EASEIN_QUART},
        {"easeout_quart", EASE_TYPE::EASEOUT_QUART},
        {"easeinout_quart", EASE_TYPE::EASEINOUT_QUART},
        {"easein_quint", EASE_TYPE::EASEIN_QUINT},
        {"easeout_quint", EASE_TYPE::EASEOUT_QUINT},
        {"easeinout_quint", EASE_TYPE::EASEINOUT_QUINT},
        {"easein_expo", EASE_TYPE::EASEIN_EXPO},
        {"easeout_expo", EASE_TYPE::EASEOUT_EXPO},
        {"easeinout_expo", EASE_TYPE::EASEINOUT_EXPO},
        {"easein_circ", EASE_TYPE::EASEIN_CIRC},
        {"easeout_circ", EASE_TYPE::EASEOUT_CIRC},
        {"easeinout_circ", EASE_TYPE::EASEINOUT_CIRC},
        {"easein_sine", EASE_TYPE::EASEIN_SINE},
        {"easeout_sine", EASE_TYPE::EASEOUT_SINE},
        {"easeinout_sine", EASE_TYPE::EASEINOUT_SINE},
        {"easein_back", EASE_TYPE::EASEIN_BACK},
        {"easeout_back", EASE_TYPE::EASEOUT_BACK},
        {"easeinout_back", EASE_TYPE::EASEINOUT_BACK},
        {"easein_elastic", EASE_TYPE::EASEIN_ELASTIC},
        {"easeout_elastic", EASE_TYPE::EASEOUT_ELASTIC},
        {"easeinout_elastic", EASE_TYPE::EASEINOUT_ELASTIC},
        {"easein_bounce", EASE_TYPE::EASEIN_BOUNCE},
        {"easeout_bounce", EASE_TYPE::EASEOUT_BOUNCE},
        {"easeinout_bounce", EASE_TYPE::EASEINOUT_BOUNCE},
    };
    std::set<int> seen;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // -1 as the default: any unmatched name would show as -1 rather than as a valid curve.
        EXPECT_EQ(EaseFromName(c.name, -1), c.ease);
        ASSERT_NE(EaseName(c.ease), nullptr);
        EXPECT_EQ(std::string(EaseName(c.ease)), c.name);
        seen.insert(c.ease);
    }
    // 31 distinct numbers: no two names share a curve.
    EXPECT_EQ(seen.size(), 31u);
    // The in curve of a family starts slowly and the out curve quickly: a check of the table's order against the
    // library's own curves, not only its numbering.
    const double in = TTween<int>::EaseValue(EaseFromName("easein_cubic", -1), 250, 0, 1000, 1000);
    const double out = TTween<int>::EaseValue(EaseFromName("easeout_cubic", -1), 250, 0, 1000, 1000);
    EXPECT_LT(in, 250.0);
    EXPECT_GT(out, 250.0);
}

TEST(EaseNames, AnAbsentOrUnknownNameGivesTheCallersDefault)
{
    // Empty, an unlisted name, different letter case, a trailing space, a bare prefix and an extra
    // suffix all miss, so matching is exact.
    for (const char *name : {"", "linear", "EaseIn_Quad", "easein_quad ", "easein", "easeinout_bounce2"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(EaseFromName(name, EASE_UNKNOWN_LAYER_TWEEN), 0);
        // Each default passes through unchanged: 0 for layer tweens, 31 for text tweens.
        EXPECT_EQ(EaseFromName(name, EASE_UNKNOWN_TEXT_TWEEN), 31);
    }
    EXPECT_EQ(EaseName(-1), nullptr);
    // Numbers outside the table, -1 and 31 here, give null.
    EXPECT_EQ(EaseName(31), nullptr);
}
