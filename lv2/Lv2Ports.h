// The LV2 face's ports by index, as dav.ttl declares them. Indices 0 to 5
// are where they were before the bypass, listen and meters came, so that
// hosts' saved sessions keep their connections and values.
#pragma once

#include <cstdint>

namespace lv2port {

// The stereo plug-in's.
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

constexpr std::uint32_t kNone = UINT32_MAX;

// Where a port of the stereo plug-in is on a plug-in of `channels` audio
// ports each way (2, or 1 for Dav Mono): the inputs, then the outputs, then
// the controls in the stereo order. Dav Mono has no right channel (kNone).
constexpr std::uint32_t indexOn(int channels, Port p) {
    if (channels == 2) return p;
    if (p == kInRight || p == kOutRight) return kNone;
    return p == kInLeft ? 0 : p == kOutLeft ? 1 : p - 2;
}

// How many ports a plug-in of `channels` channels has.
constexpr std::uint32_t countOn(int channels) { return channels == 2 ? kCount : kCount - 2; }

}  // namespace lv2port
