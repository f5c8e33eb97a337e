// A run through a plug-in as a host's render makes it, whatever the format:
// the audio cut into blocks of the sizes a test names, the changes that fall
// in each block, and each block's channel pointers, the audio calls on a
// fresh thread (whose noise generator starts where dav-render's does). The
// fixture of each format says what a block is in its own calls.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "support/Channels.h"
#include "support/Signals.h"

// What every format's run can be asked for; `Count` is the format's type
// for frames and channels.
template <class Count>
struct BlockRunOptions {
    // Block sizes in turn, the last one again and again.
    std::vector<Count> blocks{512};
    // Output channels passed; 0: as many as the input has.
    Count outputChannels = 0;
    // The input's buffers passed as the output's too, as hosts may.
    bool inPlace = false;
    // Called on the audio thread before the first block, while processing.
    std::function<void()> first;

    Count longest() const { return *std::max_element(blocks.begin(), blocks.end()); }
    Count outputsFor(const Channels& input) const {
        return outputChannels > 0 ? outputChannels : static_cast<Count>(input.size());
    }
};

// Calls `take(change, offset)` for each of `changes` whose frame lies in the
// block of `frames` frames from `at`, in the order given.
template <class Change, class Take>
void forChangesIn(const std::vector<Change>& changes, std::int64_t at, std::int64_t frames, Take take) {
    for (const Change& c : changes)
        if (c.frame >= at && c.frame < at + frames) take(c, c.frame - at);
}

// `input` through `block(ins, outs, at, frames)`, called on a fresh thread
// for each block `options` cuts with the input's and output's pointers (up
// to two each, null past the channels there are) at the block's first
// frame; the output written, the input's buffers where in place. A block
// that returns false ends the run there.
template <class Count, class Block>
Channels blockByBlock(const Channels& input, const BlockRunOptions<Count>& options, Block block) {
    const std::size_t inChannels = input.size(), outChannels = static_cast<std::size_t>(options.outputsFor(input));
    const auto frames = static_cast<std::int64_t>(input[0].size());
    const std::vector<Count>& blocks = options.blocks;
    Channels in = input, out(outChannels, std::vector<float>(input[0].size()));
    Channels& written = options.inPlace ? in : out;
    inFreshThread([&] {
        if (options.first) options.first();
        std::int64_t at = 0;
        for (std::size_t b = 0; at < frames; ++b) {
            const auto n =
                static_cast<Count>(std::min<std::int64_t>(blocks[std::min(b, blocks.size() - 1)], frames - at));
            float* ins[2] = {in[0].data() + at, inChannels > 1 ? in[1].data() + at : nullptr};
            float* outs[2] = {written[0].data() + at, outChannels > 1 ? written[1].data() + at : nullptr};
            if (!block(ins, outs, at, n)) return;
            at += n;
        }
    });
    if (options.inPlace) out = in;
    return out;
}
