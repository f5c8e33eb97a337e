// How long Dav's air rings on after its input stops, as the VST 3 and CLAP
// faces report it for a host to keep processing (and a render to include): the
// envelope that scales the air keeps a share of itself per sample, the
// release coefficient the effect derives from design::kReleaseKept and the
// rate (releaseFor in Coefficients.h), so from full scale it falls to the
// dither's level, below which the air adds nothing a file holds, after
// ln(dither) / ln(release) samples: about 65,800 at 44.1 kHz, and as many
// more as the rate is higher.
#pragma once

#include <cmath>
#include <cstdint>

#include "effect/Coefficients.h"
#include "effect/ParameterUnits.h"

namespace tail {

inline std::uint32_t samplesAt(float rate) {
    // 0xFFFFFFFF would mean a tail without end to a VST 3 host (a CLAP host
    // reads any count from INT32_MAX on so); a rate so high that the release
    // rounds to 1 comes nearest to one.
    constexpr std::uint32_t kLongest = 0xFFFFFFFEu;
    const double release = releaseFor(rate);
    if (!(release > 0.0)) return 0;
    if (!(release < 1.0)) return kLongest;
    const double samples = std::ceil(std::log(design::kDitherOffset) / std::log(release));
    return samples < kLongest ? static_cast<std::uint32_t>(samples) : kLongest;
}

}  // namespace tail
