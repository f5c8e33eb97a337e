// Dav's LV2 face: the same effect core as the VST 2.x module, with its two
// controls in the units a user thinks in (FREQ in hertz, AMOUNT in dB), and
// what hosts' users expect of an LV2 effect beside them: a bypass the host's
// own button drives (lv2:enabled) that crossfades, a switch to hear only
// what Dav adds, meters of the air being added and of the input's high band
// that the air follows, and for hosts that show one (Ardour, in its mixer
// strips) a picture of both over the last few seconds (AirPicture.h).
//
// The module holds two plug-ins (Lv2Plugins.h): Dav, stereo, and Dav Mono,
// with one audio port each way and the same controls. Dav Mono is the
// stereo plug-in with its one input on both channels and its left output
// kept, as dav-render renders a mono file: the whole stereo loop runs, the
// right channel's noise drawn too, so that it sounds as dav-render does and
// as the stereo plug-in's left channel would. Its meters and picture are of
// its one channel.
//
// Threading and real time: instantiate and cleanup allocate and free, on
// whatever thread the host chooses; activate, connect_port and run belong to
// the audio thread and allocate nothing, take no lock and call nothing that
// may block. The picture's render belongs to the host's GUI thread: it reads
// what run leaves in atomics and a lock-free history, and may allocate its
// own surfaces. run writes those, and calls the host only to ask for a
// redraw, through the queue_draw the extension gives run for that, at most
// thirty times a second. run holds each control to the range dav.ttl
// declares (LV2 asks hosts to keep to it; not all do) and maps a changed one
// to the effect's parameter (a bounded computation of its filters) before it
// processes. The controls in user units, the bypass's fade and listen are
// not LV2's own: every face shares them from effect/ (UserControls.h,
// BypassAndListen.h).
//
// Hosts may hand an input buffer as an output (in place), and a host could
// lay its buffers out in one arena where they overlap in any way. The
// bypass, the listen switch and the meter all need the input after
// processing, so where an output overlaps an input, the input goes through
// a copy of fixed size, a slice at a time; the effect reads the copy and
// writes the outputs. Processing forward that way is exact as long as no
// output begins after an input it overlaps: writing output frame j then
// spoils only input frames up to j, already copied. An input that such an
// output would spoil ahead of its reading is first moved, whole, onto the
// start of an output (stageInputs), which only writes where the outputs
// are. Every layout whose outputs are apart and whose inputs are one buffer
// or apart has such a move (the overlap tests try them at random); outputs
// that share memory cannot both hold what they should, and there (or for
// inputs sharing part of their memory where no move helps) the block is
// silence on both outputs, the effect does not run, and the meters read it
// as silence.
#include <lv2/core/lv2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

#include "effect/BypassAndListen.h"
#include "effect/DavCore.h"
#include "effect/ParameterUnits.h"
#include "effect/UserControls.h"
#include "lv2/AirPicture.h"
#include "lv2/DisplayHistory.h"
#include "lv2/InlineDisplay.h"
#include "lv2/LevelMeter.h"
#include "lv2/Lv2Plugins.h"
#include "lv2/Lv2Ports.h"

namespace {

using namespace lv2port;

constexpr std::uint32_t kSliceFrames = 512;  // processed (and copied, where buffers overlap) at a time

// Frames from one slot of the display's history to the next: never fewer
// than a thirtieth of a second's, so redraws come at most that often.
std::uint64_t framesPerSlot(float rate) {
    const double frames = std::ceil(std::min(rate / DisplayHistory::kSlotsPerSecond, 1e9));
    return frames > 1.0 ? static_cast<std::uint64_t>(frames) : 1;
}

static_assert(std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "run shares its state with render through lock-free atomics");

struct Instance {
    Instance(int channels, float rate, const inlinedisplay::InlineDisplayRequest* redraw)
        : channels(channels), core(rate), switches(rate), airMeter(rate), highMeter(rate), redraw(redraw),
          framesPerSlot(::framesPerSlot(rate)) {
        core.meterHighBand(true);  // the high_level port shows it
    }
    const int channels;  // 2, or 1 for Dav Mono
    DavCore core;
    BypassAndListen switches;
    UserControls controls;
    LevelMeter airMeter, highMeter;
    float* ports[kCount] = {};  // by the stereo plug-in's indices, whatever the plug-in
    float dry[2][kSliceFrames];
    float unheard[kSliceFrames];  // Dav Mono's right output

    // The inline display. run's: the history's pace, the host's redraw
    // request (null where the host shows no picture), and how many slots
    // at the history's end hold the newest reading (the picture stands
    // still once they all do). Both threads': the history, the corner
    // shown, and whether render has been called. render's alone: the
    // picture's surfaces.
    const inlinedisplay::InlineDisplayRequest* redraw;
    const std::uint64_t framesPerSlot;
    std::uint64_t framesSinceSlot = 0;
    std::uint32_t newestSlot = 0;
    int newestSlots = 0;
    DisplayHistory history;
    std::atomic<float> shownFreqHz{static_cast<float>(units::kFreqDefaultHz)};
    std::atomic<bool> rendered{false};
    airpicture::Picture picture;
};

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Whether n floats from a and from b share any.
bool overlap(const float* a, const float* b, std::uint32_t n) {
    const auto x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(a));
    const auto y = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(b));
    const std::uint64_t bytes = std::uint64_t{n} * sizeof(float);
    return x < y + bytes && y < x + bytes;
}

bool atOrBefore(const float* a, const float* b) {
    return reinterpret_cast<std::uintptr_t>(a) <= reinterpret_cast<std::uintptr_t>(b);
}

// Moves the inputs, where forward processing would spoil them, onto the
// starts of outputs, and says where each input is then read from; false
// where no such move exists. Each input may stay or go to the start of
// either output, the left moved first or the right: of these eighteen
// plans the first with the fewest moves where no move lands on the other
// input's data (still where it was or already moved), and where afterwards
// every output that overlaps an input begins at or before it. Dav Mono has
// `outputCount` 1 and its input as both inputs: it stays or goes to its
// output.
bool stageInputs(float* const inputs[2], float* const outputs[2], int outputCount, std::uint32_t frames,
                 float* staged[2]) {
    if (outputCount == 2 && overlap(outputs[0], outputs[1], frames)) return false;
    const bool one = inputs[0] == inputs[1];  // moved once, read twice
    int fewest = 3, bestPlace[2] = {}, bestFirst = 0;
    for (int place0 = 0; place0 <= outputCount; ++place0)
        for (int place1 = 0; place1 <= outputCount; ++place1)
            for (int first = 0; first < 2; ++first) {
                if (one && (place1 != place0 || first != 0)) continue;
                const int place[2] = {place0, place1};
                float* at[2] = {inputs[0], inputs[1]};
                int moves = 0;
                bool sound = true;
                for (int step = 0; step < (one ? 1 : 2); ++step) {
                    const int c = step == 0 ? first : 1 - first;
                    float* const to = place[c] == 0 ? inputs[c] : outputs[place[c] - 1];
                    if (to == at[c]) continue;
                    sound = sound && (one || !overlap(to, at[1 - c], frames));
                    at[c] = to;
                    ++moves;
                }
                if (one) at[1] = at[0];
                for (int o = 0; o < outputCount; ++o)
                    for (const float* in : at)
                        sound = sound && (!overlap(outputs[o], in, frames) || atOrBefore(outputs[o], in));
                if (sound && moves < fewest) {
                    fewest = moves, bestPlace[0] = place0, bestPlace[1] = place1, bestFirst = first;
                }
            }
    if (fewest == 3) return false;
    staged[0] = inputs[0], staged[1] = inputs[1];
    for (int step = 0; step < (one ? 1 : 2); ++step) {
        const int c = step == 0 ? bestFirst : 1 - bestFirst;
        if (bestPlace[c] == 0) continue;
        staged[c] = outputs[bestPlace[c] - 1];
        std::memmove(staged[c], inputs[c], std::size_t{frames} * sizeof(float));
    }
    if (one) staged[1] = staged[0];
    return true;
}

// A LV2 toggle is on above 0; NaN, no value at all, stands for the default.
bool toggle(const float* port, bool fallback) {
    if (!port || std::isnan(*port)) return fallback;
    return *port > 0.0f;
}

// After a slot's time: the meters' readings into the display's history,
// and a redraw asked for unless the picture stands still (every slot and
// the corner as before: an idle strip asks for nothing).
void advanceDisplay(Instance& in, std::uint32_t frames) {
    in.framesSinceSlot += frames;
    if (in.framesSinceSlot < in.framesPerSlot) return;
    const std::uint64_t due = std::min<std::uint64_t>(in.framesSinceSlot / in.framesPerSlot, DisplayHistory::kSlots);
    in.framesSinceSlot %= in.framesPerSlot;
    const DisplayHistory::Reading now{in.airMeter.dbfs(), in.highMeter.dbfs()};
    for (std::uint64_t i = 0; i < due; ++i) in.history.push(now);
    const float corner = in.controls.freqHz();
    const bool cornerMoved = !sameBits(corner, in.shownFreqHz.load(std::memory_order_relaxed));
    in.shownFreqHz.store(corner, std::memory_order_relaxed);
    const std::uint32_t word = DisplayHistory::pack(now);
    const bool still = !cornerMoved && word == in.newestSlot && in.newestSlots >= DisplayHistory::kSlots;
    in.newestSlots = word == in.newestSlot ? std::min(in.newestSlots + static_cast<int>(due), +DisplayHistory::kSlots)
                                           : static_cast<int>(due);
    in.newestSlot = word;
    if (in.redraw && !still) in.redraw->queue_draw(in.redraw->handle);
}

// The host's redraw request, where it gives one with a function to call.
const inlinedisplay::InlineDisplayRequest* redrawRequest(const LV2_Feature* const* features) {
    for (; features && *features; ++features) {
        const LV2_Feature& f = **features;
        if (f.URI && std::strcmp(f.URI, inlinedisplay::kQueueDrawUri) == 0 && f.data) {
            const auto* request = static_cast<const inlinedisplay::InlineDisplayRequest*>(f.data);
            if (request->queue_draw) return request;
        }
    }
    return nullptr;
}

template <int Channels>
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
    // The effect keeps its rate as a float: a rate that is no positive
    // finite float (1e300, 1e-300) is as meaningless as 0.
    const float floatRate = static_cast<float>(rate);
    if (!(floatRate > 0.0f) || !std::isfinite(floatRate)) return nullptr;
    try {
        return new (std::nothrow) Instance(Channels, floatRate, redrawRequest(features));
    } catch (...) {
        return nullptr;
    }
}

void connectPort(LV2_Handle handle, std::uint32_t port, void* data) {
    Instance& in = *static_cast<Instance*>(handle);
    for (std::uint32_t p = 0; p < kCount; ++p)
        if (indexOn(in.channels, static_cast<Port>(p)) == port) in.ports[p] = static_cast<float*>(data);
}

// A host that deactivates and activates again expects an instance without
// a past: filters, envelopes, fade and meter at rest, the controls applied
// afresh.
void activate(LV2_Handle handle) {
    Instance& in = *static_cast<Instance*>(handle);
    in.core.reset();
    in.switches.restart();
    in.airMeter.reset();
    in.highMeter.reset();
    in.controls.forget();
    in.history.reset();
    in.framesSinceSlot = 0;
    in.newestSlots = 0;
}

void run(LV2_Handle handle, std::uint32_t frames) {
    Instance& in = *static_cast<Instance*>(handle);
    if (in.ports[kFreq]) in.controls.applyFreqHz(in.core, *in.ports[kFreq]);
    if (in.ports[kAmount]) in.controls.applyAmountDb(in.core, *in.ports[kAmount]);
    in.switches.set(toggle(in.ports[kEnabled], true), toggle(in.ports[kListen], false));
    float* const airLevel = in.ports[kAirLevel];
    float* const highLevel = in.ports[kHighLevel];
    // The picture shows the meters whether or not their ports are connected.
    const bool displayed = in.redraw || in.rendered.load(std::memory_order_relaxed);
    const bool meterAir = airLevel || displayed, meterHigh = highLevel || displayed;

    const int channels = in.channels;
    const bool mono = channels == 1;
    float* inputs[2] = {in.ports[kInLeft], in.ports[mono ? kInLeft : kInRight]};
    float* outputs[2] = {in.ports[kOutLeft], mono ? in.unheard : in.ports[kOutRight]};
    float* staged[2];
    const bool connected = inputs[0] && inputs[1] && outputs[0] && outputs[1];
    if (connected && !stageInputs(inputs, outputs, channels, frames, staged)) {
        for (int c = 0; c < channels; ++c) std::memset(outputs[c], 0, std::size_t{frames} * sizeof(float));
        if (meterAir) in.airMeter.add(0.0, frames, channels);
        if (meterHigh) in.highMeter.add(0.0, frames, channels);
    } else if (connected) {
        double airSquares = 0.0, highSquares = 0.0;
        for (std::uint32_t done = 0; done < frames;) {
            const std::uint32_t n = frames - done < kSliceFrames ? frames - done : kSliceFrames;
            float* dry[2] = {staged[0] + done, staged[1] + done};
            // Dav Mono's right output is heard by no one, a slice at a time.
            float* out[2] = {outputs[0] + done, mono ? in.unheard : outputs[1] + done};
            bool inPlace = false;
            for (const float* o : out)
                for (const float* i : dry) inPlace = inPlace || overlap(o, i, n);
            for (int c = 0; c < channels && inPlace; ++c) {
                std::memcpy(in.dry[c], dry[c], n * sizeof(float));
                dry[c] = in.dry[c];
            }
            if (mono) dry[1] = dry[0];
            in.core.processReplacing(dry, out, static_cast<std::int32_t>(n));
            highSquares += in.core.highBandSquares(0) + (mono ? 0.0 : in.core.highBandSquares(1));
            airSquares += in.switches.mix(dry, out, n, meterAir, channels);
            done += n;
        }
        if (meterAir) in.airMeter.add(airSquares, frames, channels);
        if (meterHigh) in.highMeter.add(highSquares, frames, channels);
    }
    if (airLevel) *airLevel = in.airMeter.dbfs();
    if (highLevel) *highLevel = in.highMeter.dbfs();
    if (displayed) advanceDisplay(in, frames);
}

void cleanup(LV2_Handle handle) { delete static_cast<Instance*>(handle); }

inlinedisplay::Surface* render(LV2_Handle handle, std::uint32_t maxWidth, std::uint32_t maxHeight) {
    Instance& in = *static_cast<Instance*>(handle);
    in.rendered.store(true, std::memory_order_relaxed);
    airpicture::State state;
    in.history.read(state.readings);
    state.freqHz = in.shownFreqHz.load(std::memory_order_relaxed);
    return in.picture.render(state, maxWidth, maxHeight);
}

const inlinedisplay::InlineDisplayInterface kInlineDisplay = {render};

const void* extensionData(const char* uri) {
    return uri && std::strcmp(uri, inlinedisplay::kInterfaceUri) == 0 ? &kInlineDisplay : nullptr;
}

using lv2plugin::kPlugins;
const LV2_Descriptor kDescriptors[] = {
    {kPlugins[0].uri, instantiate<kPlugins[0].channels>, connectPort, activate, run, nullptr, cleanup, extensionData},
    {kPlugins[1].uri, instantiate<kPlugins[1].channels>, connectPort, activate, run, nullptr, cleanup, extensionData},
};
static_assert(std::size(kDescriptors) == lv2plugin::kPluginCount, "a descriptor for each plug-in");

}  // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index < std::size(kDescriptors) ? &kDescriptors[index] : nullptr;
}
