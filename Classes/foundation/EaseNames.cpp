// The ease-name table shared by the tween tags.
#include "foundation/EaseNames.h"

namespace tavmere
{

namespace
{

// Indexed by curve number.
const char *const EASE_NAMES[] = {
    "none",
    "easein_quad",
    "easeout_quad",
    "easeinout_quad",
    "easein_cubic",
    "easeout_cubic",
    "easeinout_cubic",
    "easein_quart",
    "easeout_quart",
    "easeinout_quart",
    "easein_quint",
    "easeout_quint",
    "easeinout_quint",
    "easein_expo",
    "easeout_expo",
    "easeinout_expo",
    "easein_circ",
    "easeout_circ",
    "easeinout_circ",
    "easein_sine",
    "easeout_sine",
    "easeinout_sine",
    "easein_back",
    "easeout_back",
    "easeinout_back",
    "easein_elastic",
    "easeout_elastic",
    "easeinout_elastic",
    "easein_bounce",
    "easeout_bounce",
    "easeinout_bounce",
};
// Maps curve numbers to scenario names and back with a linear search of the table, whose index is
// the curve number. The count is taken from the table itself, so the assert stops the build if a
// name is added or dropped.
constexpr int EASE_COUNT = static_cast<int>(sizeof EASE_NAMES / sizeof EASE_NAMES[0]);
static_assert(EASE_COUNT == 31, "curves 0 to 30");

} // namespace

int EaseFromName(const std::string &name, int unknown)
{
    // The match is exact and case-sensitive: "EaseIn_Quad" matches nothing and returns unknown,
    // for example 31 for a text tween.
    for (int ease = 0; ease < EASE_COUNT; ++ease)
    {
        if (name == EASE_NAMES[ease])
        {
            return ease;
        }
    }
    return unknown;
}

const char *EaseName(int ease)
{
    return ease >= 0 && ease < EASE_COUNT ? EASE_NAMES[ease] : nullptr;
}

} // namespace tavmere
