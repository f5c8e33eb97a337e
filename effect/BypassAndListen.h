// What a face's two switches make of the effect's output: the bypass, which
// crossfades between the processed signal and the input (Bypass.h), and
// listen, which gives only what Dav adds, processed minus input, so that a
// user hears the air alone. A bypass wins over listen: it fades to the input
// from whichever the output was. Both work on a slice the effect has just
// processed, with the input that made it still at hand, and they measure the
// air the slice carries on the way, for a face's air meter.
//
// Everything here may run on the audio thread: it allocates nothing, takes
// no lock and throws nothing.
#pragma once

#include <cstdint>

#include "effect/Bypass.h"

class BypassAndListen {
public:
    static constexpr int kChannels = 2;

    explicit BypassAndListen(double rate) : bypass_(rate) {}

    // A fresh or reactivated instance: the next set() takes effect at once,
    // without a fade.
    void restart() { bypass_.restart(); }

    // Where the switches stand for the slices to come: `enabled` false
    // bypasses (after the fade), `listen` true gives the air alone.
    void set(bool enabled, bool listen) {
        bypass_.point(enabled);
        listen_ = listen;
    }

    // Turns `out`, `frames` frames the effect processed from `dry`, into
    // what the switches ask for, in place; `dry` must not overlap `out`.
    // Returns the squares of the air the result carries (processed minus
    // input, times its share in the output), summed over the channels:
    // 0 when bypassed, and when fully on only where `meter` asks for it
    // (the sum costs a little, and a face without a meter to show needs
    // none). During the fade it is summed in any case, frame by frame.
    // A face whose right output no one hears (a mono plug-in keeps the
    // left) mixes and measures the left alone, `channels` 1: the left
    // comes out the same either way.
    double mix(const float* const dry[kChannels], float* const out[kChannels], std::uint32_t frames, bool meter,
               int channels = kChannels);

    const Bypass& bypass() const { return bypass_; }
    bool listening() const { return listen_; }

private:
    Bypass bypass_;
    bool listen_ = false;
};
