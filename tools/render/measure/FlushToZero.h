// Results too small for a normal float flushed to zero on this thread while
// it lives, as libebur128 filters: a filter's decaying tail would otherwise
// run through subnormal numbers, many times slower on x86.
#pragma once

#if defined(__SSE__)
#include <xmmintrin.h>

class FlushToZero {
public:
    FlushToZero() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | _MM_FLUSH_ZERO_ON); }
    ~FlushToZero() { _mm_setcsr(saved_); }
    FlushToZero(const FlushToZero&) = delete;
    FlushToZero& operator=(const FlushToZero&) = delete;

private:
    unsigned saved_;
};
#else
// Elsewhere subnormals cost no more, or the mode is not ours to set.
class FlushToZero {
public:
    FlushToZero() {}
};
#endif
