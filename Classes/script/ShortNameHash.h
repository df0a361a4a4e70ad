// The hash of the short names the scenario's stores look up (tags, parameters, labels): a name's first eight bytes
// as one number, and a hash mixed from it and the bytes past it, eight at a step.
#pragma once

#include <cstdint>
#include <string_view>

namespace tavmere
{

// The first eight bytes of the name (fewer for a shorter one) in one number; nothing past the name is read.
uint64_t NamePrefix(std::string_view name);
// The name's hash, given its prefix; its low bits pick a slot of an open-addressed index.
uint64_t HashShortName(std::string_view name, uint64_t prefix);

} // namespace tavmere
