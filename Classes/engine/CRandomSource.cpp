// The engine's random source over Boost's Mersenne Twister and uniform distribution.
#include "engine/CRandomSource.h"

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/uniform_int_distribution.hpp>

namespace tavmere
{

struct CRandomSource::CState
{
    explicit CState(uint32_t seed) : engine(seed) {}
    boost::random::mt19937 engine;
    boost::random::uniform_int_distribution<int> distribution{0, 65535};
};

CRandomSource::CRandomSource(uint32_t seed) : m_state(std::make_unique<CState>(seed)) {}

CRandomSource::~CRandomSource() = default;

int CRandomSource::Next()
{
    return m_state->distribution(m_state->engine);
}

} // namespace tavmere
