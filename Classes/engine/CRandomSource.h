// The engine's random source: whole numbers 0 to 65535, drawn from a 32-bit Mersenne Twister through Boost's uniform
// distribution, which gives the same numbers for a seed on every platform and standard library.
#pragma once

#include <cstdint>
#include <memory>

namespace tavmere
{

class CRandomSource
{
public:
    explicit CRandomSource(uint32_t seed);
    ~CRandomSource();
    CRandomSource(const CRandomSource &) = delete;
    CRandomSource &operator=(const CRandomSource &) = delete;

    // The next number, 0 to 65535.
    int Next();

private:
    // The generator and the distribution, kept out of this header.
    struct CState;
    std::unique_ptr<CState> m_state;
};

} // namespace tavmere
