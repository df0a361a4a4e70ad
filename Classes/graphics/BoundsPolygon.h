// Bounds of a display object as a Boost.Geometry polygon of float points, for hit areas and layout.
// Kept out of the display-object headers so that only the code that builds or tests bounds pays for
// Boost.Geometry.
#pragma once

#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

namespace tavmere
{

using BoundsPoint = boost::geometry::model::d2::point_xy<float>;
using BoundsShape = boost::geometry::model::polygon<BoundsPoint>;

// Only the outer ring is filled: the four mapped corners and the first corner again.
struct CBoundsPolygon
{
    BoundsShape shape;
};

} // namespace tavmere
