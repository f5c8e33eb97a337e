// One process call's record: the block's length, its audio buffers (one per
// port the audio-ports extension names, in its order) and its event lists,
// all valid until the call returns; and what the call answers. Threads:
// process comes on the audio thread, of which there is one at a time.
#pragma once

#include <cstdint>

#include "clap/ClapEvents.h"

namespace dav::clap {

// A port's channels: data32 for 32-bit samples (every port takes them),
// data64 where 64-bit ones were agreed. A constant_mask bit says that the
// channel holds one value throughout (a hint: the buffer is filled anyway).
struct AudioBuffer {
    float** data32;
    double** data64;
    std::uint32_t channelCount;
    std::uint32_t latency;
    std::uint64_t constantMask;
};

enum ProcessStatus : std::int32_t {
    kProcessError = 0,  // the output is to be thrown away
    kProcessContinue = 1,
    kProcessContinueIfNotQuiet = 2,
    kProcessTail = 3,   // continue while the tail extension says so
    kProcessSleep = 4,  // nothing to do until an event or new input
};

struct EventTransport;  // Dav reads no transport

struct Process {
    std::int64_t steadyTime;  // -1 where the host keeps none
    std::uint32_t framesCount;
    const EventTransport* transport;  // null: a free-running host
    const AudioBuffer* audioInputs;
    AudioBuffer* audioOutputs;
    std::uint32_t audioInputsCount;
    std::uint32_t audioOutputsCount;
    const InputEvents* inEvents;
    const OutputEvents* outEvents;
};

}  // namespace dav::clap
