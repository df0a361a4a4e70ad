// The frame digest: 64-bit FNV-1a over everything added since the last Begin (the engine has one thread).
#include "graphics/FrameSignature.h"

namespace tavmere
{

namespace
{

constexpr uint64_t kOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kPrime = 1099511628211ull;

uint64_t g_digest = kOffsetBasis;
int g_walks = 0;

} // namespace

void CFrameSignature::Begin()
{
    g_digest = kOffsetBasis;
}

void CFrameSignature::Add(const void *data, size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    uint64_t digest = g_digest;
    for (size_t i = 0; i < size; ++i)
    {
        digest = (digest ^ bytes[i]) * kPrime;
    }
    g_digest = digest;
}

uint64_t CFrameSignature::Get()
{
    return g_digest;
}

CFrameSignature::CWalk::CWalk()
{
    ++g_walks;
}

CFrameSignature::CWalk::~CWalk()
{
    --g_walks;
}

bool CFrameSignature::IsWalking()
{
    return g_walks > 0;
}

} // namespace tavmere
