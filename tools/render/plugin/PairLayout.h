// A channel pair's samples between a file's interleaved frames and the two
// channel buffers a plug-in takes: a single channel feeds both inputs and
// keeps the left output. The pair of a stereo file, the usual case, moves
// four frames an operation.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Frames of `channels` interleaved channels, from channel `first` on,
// `count` of them (1 or 2), into left and right.
inline void splitPair(const float* in, std::size_t channels, std::size_t first, int count, float* left,
                      float* right, std::size_t frames) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (channels == 2 && count == 2)
        for (const std::size_t whole = frames / 4 * 4; i < whole; i += 4) {
            const __m128 a = _mm_loadu_ps(in + 2 * i), b = _mm_loadu_ps(in + 2 * i + 4);
            _mm_storeu_ps(left + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
            _mm_storeu_ps(right + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        }
#endif
    for (; i < frames; ++i) {
        left[i] = in[i * channels + first];
        right[i] = count == 2 ? in[i * channels + first + 1] : left[i];
    }
}

// The reverse: left and right (left alone for a single channel) into the
// interleaved frames.
inline void joinPair(const float* left, const float* right, std::size_t channels, std::size_t first, int count,
                     float* out, std::size_t frames) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (channels == 2 && count == 2)
        for (const std::size_t whole = frames / 4 * 4; i < whole; i += 4) {
            const __m128 l = _mm_loadu_ps(left + i), r = _mm_loadu_ps(right + i);
            _mm_storeu_ps(out + 2 * i, _mm_unpacklo_ps(l, r));
            _mm_storeu_ps(out + 2 * i + 4, _mm_unpackhi_ps(l, r));
        }
#endif
    for (; i < frames; ++i) {
        out[i * channels + first] = left[i];
        if (count == 2) out[i * channels + first + 1] = right[i];
    }
}
