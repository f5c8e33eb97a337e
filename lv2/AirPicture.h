// The inline display's picture, drawn by our own code into a surface it
// owns: how much air Dav adds now and over the last few seconds, against
// the input's high band that the air follows, and the corner it starts at.
//
// From left to right: the history, oldest first, the high band as a blue
// area with the air in amber in front of it; then two bars, the high band
// and the air now. The corner is written in the top left ("6.5k"), then,
// where there is room, what the colours are and the readings now in dBFS
// ("AIR -58  HF -52"). Levels stand on one dBFS scale, kShownFloorDb at
// the bottom to kShownTopDb at the top, with faint lines every 20 dB. A
// strip too narrow for the history keeps the bars; one pixel wide, the air
// alone.
//
// render belongs to the host's GUI thread (never the audio thread) and may
// allocate: only when a surface larger than any before is asked for, and
// then geometrically, so there are few buffers; every buffer it handed out
// is kept until the picture goes (at cleanup), as hosts may hold on to it.
#pragma once

#include <cstdint>
#include <memory>

#include "effect/ParameterUnits.h"
#include "lv2/DisplayHistory.h"
#include "lv2/InlineDisplay.h"

namespace airpicture {

// The meters' floor at the bottom, so that silence draws nothing; a dull
// recording's high band stands near the middle, a bright one's near the top.
constexpr double kShownFloorDb = units::kMeterFloorDb, kShownTopDb = -10.0;
// The largest picture drawn, whatever the host allows: wider than any strip,
// and a level scale needs no more height.
constexpr int kWidest = 2048, kTallest = 100;

// Opaque colours (premultiplied ARGB is then plain RGB with full alpha),
// each used for one thing only, so that a picture can be read back.
constexpr std::uint32_t kBackground = 0xFF12151Au, kGrid = 0xFF262C35u;
constexpr std::uint32_t kHighArea = 0xFF1B3247u, kHighEdge = 0xFF4F86B8u, kHighBar = 0xFF6BA3D6u;
constexpr std::uint32_t kAirArea = 0xFF70450Eu, kAirEdge = 0xFFFFB547u, kAirBar = 0xFFFFC966u;
constexpr std::uint32_t kText = 0xFFD0D4DAu, kAirText = 0xFFFFBE5Cu, kHighText = 0xFF78AEDFu;

struct State {
    DisplayHistory::Reading readings[DisplayHistory::kSlots];  // oldest first
    float freqHz;
};

class Picture {
public:
    // The picture for `state` at a size the host allows, or null where it
    // allows none or memory runs out.
    inlinedisplay::Surface* render(const State& state, std::uint32_t maxWidth, std::uint32_t maxHeight);

private:
    static constexpr int kMostBuffers = 24;  // doubling from one pixel passes kWidest * kTallest
    std::unique_ptr<std::uint32_t[]> buffers_[kMostBuffers];
    int buffersMade_ = 0;
    std::uint64_t capacity_ = 0;  // pixels in the newest buffer
    inlinedisplay::Surface surface_{};
};

}  // namespace airpicture
