// The pseudo-random generator that picks sound variants and other random choices.
#pragma once

#include "host/base/types.h"

class CRandom {
public:
    // Seeded from the clock, the tick count and the processor's time-stamp counter.
    CRandom();
    // A known seed, for repeatable sequences.
    explicit CRandom(DWORD dwSeed);
    virtual ~CRandom();

    // The next value (0 to 32767) modulo n; 0 when n is not above 0.
    int Random(int n);

private:
    DWORD m_dwSeed;
};
