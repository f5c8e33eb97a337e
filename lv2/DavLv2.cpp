// Dav's LV2 face: the same effect core as the VST 2.x module, with its two
// controls in the units a user thinks in (FREQ in hertz, AMOUNT in dB).
//
// Threading and real time: instantiate and cleanup allocate and free, on
// whatever thread the host chooses; activate, connect_port and run belong to
// the audio thread and allocate nothing, take no lock and call nothing that
// may block. run holds each control to the range dav.ttl declares (LV2 asks
// hosts to keep to it; not all do) and maps a changed one to the effect's
// parameter (a bounded computation of its filters) before it processes.
#include <lv2/core/lv2.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "effect/DavCore.h"
#include "effect/ParameterUnits.h"

namespace {

constexpr const char* kUri = "urn:dav:air-exciter";

enum Port : std::uint32_t { kInLeft, kInRight, kOutLeft, kOutRight, kFreq, kAmount, kPorts };

struct Instance {
    explicit Instance(float rate) : core(rate) {}
    DavCore core;
    float* ports[kPorts] = {};
    // The control values last applied, in range; NaN so that the next run
    // applies them whatever the ports hold.
    float freqHz = NAN, amountDb = NAN;
};

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
    // The effect keeps its rate as a float: a rate that is no positive
    // finite float (1e300, 1e-300) is as meaningless as 0.
    const float floatRate = static_cast<float>(rate);
    if (!(floatRate > 0.0f) || !std::isfinite(floatRate)) return nullptr;
    try {
        return new (std::nothrow) Instance(floatRate);
    } catch (...) {
        return nullptr;
    }
}

void connectPort(LV2_Handle handle, std::uint32_t port, void* data) {
    if (port < kPorts) static_cast<Instance*>(handle)->ports[port] = static_cast<float*>(data);
}

// A host that deactivates and activates again expects an instance without
// a past: filters and envelopes at rest, the controls applied afresh.
void activate(LV2_Handle handle) {
    Instance& in = *static_cast<Instance*>(handle);
    in.core.reset();
    in.freqHz = in.amountDb = NAN;
}

void run(LV2_Handle handle, std::uint32_t frames) {
    Instance& in = *static_cast<Instance*>(handle);
    if (in.ports[kFreq]) {
        const float hz = units::freqHzInRange(*in.ports[kFreq]);
        if (!sameBits(hz, in.freqHz)) {
            in.freqHz = hz;
            in.core.setParameter(DavCore::kFreq, units::freqValueForHz(hz));
        }
    }
    if (in.ports[kAmount]) {
        const float db = units::amountDbInRange(*in.ports[kAmount]);
        if (!sameBits(db, in.amountDb)) {
            in.amountDb = db;
            in.core.setParameter(DavCore::kAmount, units::amountValueForDb(db));
        }
    }
    float* inputs[2] = {in.ports[kInLeft], in.ports[kInRight]};
    float* outputs[2] = {in.ports[kOutLeft], in.ports[kOutRight]};
    if (!inputs[0] || !inputs[1] || !outputs[0] || !outputs[1]) return;
    // Hosts give blocks far below 2^31 frames; split anyway rather than wrap.
    while (frames > 0) {
        const std::uint32_t n = frames < 0x40000000u ? frames : 0x40000000u;
        in.core.processReplacing(inputs, outputs, static_cast<std::int32_t>(n));
        for (float*& p : inputs) p += n;
        for (float*& p : outputs) p += n;
        frames -= n;
    }
}

void cleanup(LV2_Handle handle) { delete static_cast<Instance*>(handle); }

const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor kDescriptor = {kUri, instantiate, connectPort, activate, run, nullptr, cleanup,
                                    extensionData};

}  // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
