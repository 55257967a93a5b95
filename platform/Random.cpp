/*
 * A linear congruential generator: each call to Random advances one 32-bit seed, so equal seeds
 * give equal sequences.
 */
#include "platform/Random.h"

#include "host/base/time.h"

#include <ctime>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

DWORD TimeStampLow()
{
#if defined(__x86_64__) || defined(__i386__)
    return static_cast<DWORD>(__rdtsc());
#else
    return 1;
#endif
}

} // namespace

CRandom::CRandom()
    : m_dwSeed(static_cast<DWORD>(std::time(nullptr)) * GetTickCount() * TimeStampLow())
{
}

CRandom::CRandom(DWORD dwSeed)
    : m_dwSeed(dwSeed)
{
}

CRandom::~CRandom() = default;

int CRandom::Random(int n)
{
    m_dwSeed = m_dwSeed * 22695477u + 1u;
    // Seed 1 becomes 22695478, whose bits 16 to 30 hold 346, so Random(10) returns 6.
    int value = static_cast<int>((m_dwSeed >> 16) & 0x7FFF);
    return n > 0 ? value % n : 0;
}
