// A level a host shows as a meter: the RMS of a signal in dBFS, its mean
// square smoothed with a 300 ms time constant so that the reading neither
// flickers with each block nor lags a change by much more than a breath.
// A block's squares come in summed; the smoothing follows the block's
// length, so the reading is much the same whatever blocks the host runs.
// The reading is always a finite number from kFloorDb (silence) to
// kCeilingDb, the range the one declaration gives the meters: a block
// whose squares are no finite number (NaN or infinite input) starts the
// meter over from silence rather than holding NaN.
#pragma once

#include <cmath>
#include <cstdint>

#include "effect/ParameterUnits.h"

class LevelMeter {
public:
    static constexpr double kSeconds = 0.3;
    static constexpr double kFloorDb = units::kMeterFloorDb, kCeilingDb = units::kMeterCeilingDb;

    explicit LevelMeter(double rate) : framesPerTimeConstant_(kSeconds * rate) {}

    void reset() { meanSquare_ = 0.0; }

    // `squares` summed over `frames` frames of `channels` channels each.
    void add(double squares, std::uint32_t frames, int channels) {
        if (frames == 0) return;
        if (!std::isfinite(squares)) {
            meanSquare_ = 0.0;
            return;
        }
        // Hosts mostly run one block size: the weight is worked out again
        // only when it changes.
        if (frames != weightFrames_) {
            weightFrames_ = frames;
            weight_ = 1.0 - std::exp(-static_cast<double>(frames) / framesPerTimeConstant_);
        }
        const double mean = squares / (static_cast<double>(frames) * channels);
        meanSquare_ += weight_ * (mean - meanSquare_);
    }

    float dbfs() const {
        const double db = meanSquare_ > 0.0 ? 10.0 * std::log10(meanSquare_) : kFloorDb;
        return static_cast<float>(db < kFloorDb ? kFloorDb : db > kCeilingDb ? kCeilingDb : db);
    }

private:
    double framesPerTimeConstant_;
    double meanSquare_ = 0.0;
    std::uint32_t weightFrames_ = 0;  // the block length weight_ is for
    double weight_ = 0.0;
};
