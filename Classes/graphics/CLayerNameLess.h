// Order of sibling layer names: every layer map and every draw/update walk over siblings uses it.
#pragma once

#include <string>

namespace tavmere
{

// True when every character is a decimal digit, a "-" being allowed in the first position only.
// The empty string and "-" alone count as integer names (value 0).
bool IsIntegerString(const std::string &text);

// Integer names are ordered by value, other names byte-wise. Between the two kinds a plain
// pairwise rule would not be an order (2 < 10 by value, 10 < 1a and 1a < 2 as text), which breaks
// std::map and std::sort, so names fall into three bands:
//   1. non-integer names whose first byte is below '-' (blank, '!', '#', '+', ...), byte-wise;
//   2. integer names by value (any number of digits, no overflow; 7 and 007, 0 and -0 are one key);
//   3. every other non-integer name, byte-wise.
// Inside a band the rule is the plain one; across bands it agrees with the byte-wise order except
// for non-integer names that begin with a digit or '-' ("1a", "-x"), which follow all integer names.
class CLayerNameLess
{
public:
    bool operator()(const std::string &a, const std::string &b) const;
};

} // namespace tavmere
