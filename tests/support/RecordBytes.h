// The state record's bytes as a project keeps them, read and written here a
// byte at a time rather than through effect/StateRecord, so that the tests
// hold that code to the layout projects already hold: "Dav3", the version
// (1) as a 32-bit little-endian word, FREQ and AMOUNT as 32-bit
// little-endian floats, then Bypass and Listen as a byte each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/FloatBits.h"

namespace recordbytes {

using Bytes = std::vector<unsigned char>;

inline constexpr std::size_t kBytes = 18;

// FREQ 0.5, AMOUNT 0.25, bypassed, not listening, as a project saved
// before holds it.
inline const Bytes kOlderProject = {'D', 'a', 'v', '3', 1, 0, 0, 0, 0x00, 0x00,
                                    0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E, 1, 0};

inline std::uint32_t wordAt(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

inline float floatAt(const Bytes& b, std::size_t at) { return floatOf(wordAt(b, at)); }

inline void putWord(Bytes& b, std::size_t at, std::uint32_t word) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(word >> (8 * i));
}

inline void putFloat(Bytes& b, std::size_t at, float value) { putWord(b, at, bitsOf(value)); }

}  // namespace recordbytes
