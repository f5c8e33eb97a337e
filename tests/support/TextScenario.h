// Value texts that must be the same, byte for byte, on every platform and
// build: each depends on the platform's libm (log10, fmod, floor, pow) and,
// formerly, on its long double. Hashes recorded from the x86-64 build; a
// deliberate change of a text means recording them again.
#pragma once

#include <cstdint>
#include <cstring>

#include "host_binding/AudioEffect.h"
#include "host_binding/Opcodes.h"

namespace texts {

constexpr std::uint64_t kValueTextHash = 0x0fdf9018e0a50d7cull;
constexpr std::uint64_t kDisplayHash = 0x82f183a488950ba9ull;  // Dav's two parameters

inline std::uint64_t fnv1a(const char* text, std::uint64_t hash) {
    for (std::size_t i = 0; i <= std::strlen(text); ++i)
        hash = (hash ^ static_cast<unsigned char>(text[i])) * 0x100000001b3ull;
    return hash;
}

// The five conversions of a spread of 65536 floats over every sign,
// exponent and mantissa, at the effect's sample rate as it stands.
inline std::uint64_t valueTextHash(AudioEffect& effect) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 65537) {
        const auto pattern = static_cast<std::uint32_t>(bits);
        float value;
        std::memcpy(&value, &pattern, sizeof value);
        char text[16];
        effect.float2string(value, text);
        hash = fnv1a(text, hash);
        effect.dB2string(value, text);
        hash = fnv1a(text, hash);
        effect.Hz2string(value, text);
        hash = fnv1a(text, hash);
        effect.ms2string(value, text);
        hash = fnv1a(text, hash);
        effect.long2string(static_cast<std::int32_t>(pattern), text);
        hash = fnv1a(text, hash);
    }
    return hash;
}

// What a host shows for both parameters of a module's instance at 4001
// values from 0 to 1, asked as a host asks. Leaves both parameters at 1.
inline std::uint64_t displayHash(AEffect* e) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (int i = 0; i <= 4000; ++i) {
        for (std::int32_t index = 0; index < e->numParams; ++index) {
            e->setParameter(e, index, static_cast<float>(i) / 4000.0f);
            char text[16] = {0};
            e->dispatcher(e, effGetParamDisplay, index, 0, text, 0.0f);
            hash = fnv1a(text, hash);
        }
    }
    return hash;
}

}  // namespace texts
