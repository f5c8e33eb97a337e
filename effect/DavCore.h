// The effect itself, without a plug-in format: its state, the two
// parameters and what they derive, the sample rate, and the sample loop.
// Dav (the VST 2.x face) and the LV2 face each drive one.
//
// Threading: setParameter and the getters may run on a host's parameter
// thread while process or processReplacing runs on its audio thread; what
// they share is relaxed atomics or goes through the coefficient exchange, so
// a change applies from the next sample without a lock. setSampleRate is for
// when no audio runs, as hosts change the rate. Processing allocates nothing,
// takes no lock and calls nothing outside the effect.
#pragma once

#include <cstdint>

#include "effect/DavState.h"
#include "effect/ParameterUnits.h"

class DavCore {
public:
    enum Parameter : std::int32_t { kFreq = units::kFreq.index, kAmount = units::kAmount.index };

    // Both parameters at 0, filters and envelopes at rest.
    explicit DavCore(float sampleRate);

    // Index 0 is FREQ, 1 is AMOUNT, both normalised and stored as they come
    // (never clamped); other indexes are ignored and read 0.
    void setParameter(std::int32_t index, float value);
    float getParameter(std::int32_t index) const;

    // Filters and envelopes back at rest, as after construction; the
    // parameters and the rate stay. For when no audio runs.
    void reset();

    // Every coefficient follows the rate; filter and envelope state are
    // kept. A rate that is not positive and finite is ignored. The stages
    // FREQ will take are fitted here, once per rate (RateTables.h): tens of
    // microseconds, so that a FREQ change is an interpolation.
    void setSampleRate(float rate);

    // Writes (processReplacing) or adds (process) `frames` samples of both
    // channels; nothing at all for 0 or less. Inputs 0 and 1, outputs 0 and
    // 1; an output may be its input.
    void processReplacing(float** inputs, float** outputs, std::int32_t frames);
    void process(float** inputs, float** outputs, std::int32_t frames);

    float freqHz() const { return s_.freqHz.load(); }          // the corner FREQ shows
    float amountGain() const { return s_.amountGain.load(); }  // the AMOUNT gain, linear
    // The squared high band that drives the envelope (channel 0 left, 1
    // right), summed over the frames of the last process or processReplacing
    // call (a call of no frames changes nothing); 0 after reset, and always 0
    // unless metering is on. Off at construction, so that a face without the
    // meter does not pay for it; set when no audio runs.
    double highBandSquares(int channel) const { return s_.highBandSquares[channel & 1]; }
    void meterHighBand(bool on) { s_.meterHighBand = on; }
    const DavState& state() const { return s_; }
    // The VST 2.x face's program name, kept in the record with the rest.
    char (&programName())[sizeof DavState::programName] { return s_.programName; }

private:
    void updateDesign();
    void publishCoefficients();
    void recoverFromBadState();

    DavState s_;
};
