// Bit operators for enum classes that hold sets of flags. An enum opts in by specialising TIsFlagSet, so that
// two flag sets with different bit layouts stay different types and cannot be mixed by accident.
#pragma once

#include <type_traits>

namespace tavmere
{

template <class E> struct TIsFlagSet : std::false_type
{};

template <class E> using TFlagSetOnly = std::enable_if_t<TIsFlagSet<E>::value, E>;

template <class E> constexpr std::underlying_type_t<E> FlagBits(E value)
{
    return static_cast<std::underlying_type_t<E>>(value);
}

template <class E> constexpr TFlagSetOnly<E> operator|(E a, E b)
{
    return static_cast<E>(FlagBits(a) | FlagBits(b));
}

template <class E> constexpr TFlagSetOnly<E> operator&(E a, E b)
{
    return static_cast<E>(FlagBits(a) & FlagBits(b));
}

template <class E> constexpr TFlagSetOnly<E> operator~(E a)
{
    return static_cast<E>(~FlagBits(a));
}

template <class E> constexpr TFlagSetOnly<E> &operator|=(E &a, E b)
{
    return a = a | b;
}

template <class E> constexpr TFlagSetOnly<E> &operator&=(E &a, E b)
{
    return a = a & b;
}

// True when any bit of flags is set in value.
template <class E, class = TFlagSetOnly<E>> constexpr bool HasFlag(E value, E flags)
{
    return FlagBits(value & flags) != 0;
}

// Sets or clears the bits of flags in value.
template <class E, class = TFlagSetOnly<E>> constexpr void SetFlag(E &value, E flags, bool on)
{
    value = on ? (value | flags) : (value & ~flags);
}

} // namespace tavmere
