// The LV2 face's ports by index, as dav.ttl declares them. Indices 0 to 5
// are where they were before the bypass, listen and meters came, so that
// hosts' saved sessions keep their connections and values.
#pragma once

#include <cstdint>

namespace lv2port {

enum Port : std::uint32_t {
    kInLeft,
    kInRight,
    kOutLeft,
    kOutRight,
    kFreq,      // hertz
    kAmount,    // dB; the bottom of the range is off
    kEnabled,   // toggle, lv2:enabled: off crossfades to the input
    kListen,    // toggle: only what Dav adds
    kAirLevel,  // meter, dBFS: the air being added
    kHighLevel, // meter, dBFS: the input's high band, which drives the envelope
    kCount
};

}  // namespace lv2port
