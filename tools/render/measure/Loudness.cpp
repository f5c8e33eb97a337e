#include "tools/render/measure/Loudness.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tools/render/measure/FlushToZero.h"

namespace {

typedef double Pair __attribute__((vector_size(16)));

// libebur128's limits: it refuses more channels or a higher rate.
constexpr int kMostChannels = 64;
constexpr int kHighestRate = 2822400;

constexpr double kAbsoluteGateLufs = -70.0;
constexpr double kRelativeGateLu = -10.0;
constexpr double kOffset = -0.691;  // BS.1770's loudness of a block's mean square is 10 lg of it less 0.691
// The level table's steps: a block misplaced by the relative gate lies
// within one step of it, 10 LU under the mean, and moves the result by
// under 0.001 LU unless one block in a few hundred lies in that step.
constexpr double kStepLu = 0.01;
constexpr int kSteps = 20000;  // up to 130 LUFS; louder blocks share the top step

// libebur128's own arithmetic, for its results to the bit.
double levelOf(double energy) { return 10 * (std::log(energy) / std::log(10.0)) + kOffset; }
double absoluteGate() { return std::pow(10.0, (kAbsoluteGateLufs - kOffset) / 10.0); }

struct Coefficients {
    Pair a1, a2, a3, a4, b0, b1, b2, b3, b4;
};

Pair both(double v) { return Pair{v, v}; }

// kLanes lanes' filters over n frames, side by side, each in libebur128's
// order of operations; the outputs go to each lane's 400 ms from `at` on.
template <int kLanes>
void filterLanes(Loudness::Lane* const* lanes, const float* const* signals, std::size_t stride, std::size_t n,
                 std::size_t at, const Coefficients& k) {
    const float* p[kLanes];
    std::ptrdiff_t other[kLanes];
    double keep[kLanes];
    Pair s1[kLanes], s2[kLanes], s3[kLanes], s4[kLanes];
    double* y[kLanes];
    for (int j = 0; j < kLanes; ++j) {
        const Loudness::Lane& lane = *lanes[j];
        p[j] = signals[lane.signal] + lane.first;
        // A lane with one channel filters a copy of it beside it, counted nowhere.
        other[j] = lane.second >= 0 ? lane.second - lane.first : 0;
        keep[j] = lane.second >= 0 ? 1.0 : 0.0;
        s1[j] = Pair{lane.state[0][0], lane.state[0][1]}, s2[j] = Pair{lane.state[1][0], lane.state[1][1]};
        s3[j] = Pair{lane.state[2][0], lane.state[2][1]}, s4[j] = Pair{lane.state[3][0], lane.state[3][1]};
        y[j] = lanes[j]->filtered.data() + 2 * at;
    }
    for (std::size_t i = 0; i < n; ++i) {
        for (int j = 0; j < kLanes; ++j) {
            const float* frame = p[j] + i * stride;
            const Pair x = {frame[0], frame[other[j]] * keep[j]};
            const Pair v0 = x - k.a1 * s1[j] - k.a2 * s2[j] - k.a3 * s3[j] - k.a4 * s4[j];
            const Pair out = k.b0 * v0 + k.b1 * s1[j] + k.b2 * s2[j] + k.b3 * s3[j] + k.b4 * s4[j];
            y[j][2 * i] = out[0], y[j][2 * i + 1] = out[1];
            s4[j] = s3[j], s3[j] = s2[j], s2[j] = s1[j], s1[j] = v0;
        }
    }
    for (int j = 0; j < kLanes; ++j) {
        Loudness::Lane& lane = *lanes[j];
        const Pair states[4] = {s1[j], s2[j], s3[j], s4[j]};
        for (int q = 0; q < 4; ++q) lane.state[q][0] = states[q][0], lane.state[q][1] = states[q][1];
    }
}

// kLanes lanes' sums of squares over positions [from, to) of their 400 ms,
// added to `sums`, each a chain in position order, side by side.
template <int kLanes>
void sumLanes(Loudness::Lane* const* lanes, std::size_t from, std::size_t to, Pair* sums) {
    const double* y[kLanes];
    for (int j = 0; j < kLanes; ++j) y[j] = lanes[j]->filtered.data();
    for (std::size_t i = from; i < to; ++i)
        for (int j = 0; j < kLanes; ++j) {
            const Pair v = {y[j][2 * i], y[j][2 * i + 1]};
            sums[j] += v * v;
        }
}

// libebur128's channel weights by position: left, right and centre 1,
// the surrounds 1.41, a fourth channel of six (LFE) and any beyond six 0.
double weightOf(int channel, int channels) {
    if (channels == 4) return channel < 2 ? 1.0 : 1.41;
    if (channels == 5) return channel < 3 ? 1.0 : 1.41;
    if (channel < 3) return 1.0;
    if (channel == 4 || channel == 5) return 1.41;
    return 0.0;
}

}  // namespace

Loudness::Loudness(int channels, int sampleRate, int signals) : channels_(channels), signals_(signals) {
    active_ = sampleRate >= kLowestRate && sampleRate <= kHighestRate && channels > 0 && channels <= kMostChannels &&
              signals > 0;
    if (!active_) return;
    segmentFrames_ = static_cast<std::size_t>((sampleRate + 5) / 10);
    // libebur128's 400 ms, in whole segments: four, or five at rates that
    // round their tenth down.
    blockFrames_ = static_cast<std::size_t>(sampleRate) * 400 / 1000;
    if (blockFrames_ % segmentFrames_) blockFrames_ += segmentFrames_ - blockFrames_ % segmentFrames_;

    // The K-weighting: a high shelf and a high pass by the bilinear
    // transform, multiplied out into one fourth-order section, as
    // libebur128 derives them.
    const double pi = std::acos(-1.0);
    double f0 = 1681.974450955533, G = 3.999843853973347, Q = 0.7071752369554196;
    double K = std::tan(pi * f0 / static_cast<double>(sampleRate));
    const double Vh = std::pow(10.0, G / 20.0), Vb = std::pow(Vh, 0.4996667741545416);
    const double a0 = 1.0 + K / Q + K * K;
    const double pb[3] = {(Vh + Vb * K / Q + K * K) / a0, 2.0 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0};
    const double pa[3] = {1.0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0};
    f0 = 38.13547087602444, Q = 0.5003270373238773;
    K = std::tan(pi * f0 / static_cast<double>(sampleRate));
    const double rb[3] = {1.0, -2.0, 1.0};
    const double ra[3] = {1.0, 2.0 * (K * K - 1.0) / (1.0 + K / Q + K * K), (1.0 - K / Q + K * K) / (1.0 + K / Q + K * K)};
    b_[0] = pb[0] * rb[0];
    b_[1] = pb[0] * rb[1] + pb[1] * rb[0];
    b_[2] = pb[0] * rb[2] + pb[1] * rb[1] + pb[2] * rb[0];
    b_[3] = pb[1] * rb[2] + pb[2] * rb[1];
    b_[4] = pb[2] * rb[2];
    a_[0] = pa[0] * ra[0];
    a_[1] = pa[0] * ra[1] + pa[1] * ra[0];
    a_[2] = pa[0] * ra[2] + pa[1] * ra[1] + pa[2] * ra[0];
    a_[3] = pa[1] * ra[2] + pa[2] * ra[1];
    a_[4] = pa[2] * ra[2];

    std::vector<int> counted;
    for (int c = 0; c < channels; ++c) {
        weights_.push_back(weightOf(c, channels));
        if (weights_.back() > 0.0) counted.push_back(c);
    }
    for (int signal = 0; signal < signals; ++signal)
        for (std::size_t k = 0; k < counted.size(); k += 2) {
            const int second = k + 1 < counted.size() ? counted[k + 1] : -1;
            lanes_.push_back(Lane{signal, counted[k], second, {}, std::vector<double>(2 * blockFrames_, 0.0)});
        }
    gates_.resize(static_cast<std::size_t>(signals));
    for (Gates& g : gates_) {
        g.counts.assign(kSteps, 0);
        g.energies.assign(kSteps, 0.0);
    }
}

void Loudness::add(const float* const* signals, std::size_t frames) {
    if (!active_) return;
    const FlushToZero flush;  // as libebur128 filters: the filter's tail never slows to subnormals
    const std::size_t stride = static_cast<std::size_t>(channels_);
    const Coefficients k{both(a_[1]), both(a_[2]), both(a_[3]), both(a_[4]), both(b_[0]),
                         both(b_[1]), both(b_[2]), both(b_[3]), both(b_[4])};
    std::vector<const float*> at(signals, signals + signals_);
    std::vector<Lane*> lanes;
    for (Lane& lane : lanes_) lanes.push_back(&lane);
    while (frames > 0) {
        const std::size_t left = segmentFrames_ - at_ % segmentFrames_, n = std::min(frames, left);
        std::size_t j = 0;
        for (; j + 2 <= lanes.size(); j += 2) filterLanes<2>(&lanes[j], at.data(), stride, n, at_, k);
        if (j < lanes.size()) filterLanes<1>(&lanes[j], at.data(), stride, n, at_, k);
        for (const float*& p : at) p += n * stride;
        frames -= n;
        at_ += n;
        if (n == left) endSegment();
    }
}

void Loudness::endSegment() {
    const std::size_t p = at_, block = 4 * segmentFrames_;
    if (at_ == blockFrames_) at_ = 0;
    if (++segments_ < 4) return;
    // libebur128's order: through its 400 ms from its start, whichever
    // frames of the block lie there.
    std::vector<Pair> sums(lanes_.size(), Pair{0.0, 0.0});
    std::vector<Lane*> lanes;
    for (Lane& lane : lanes_) lanes.push_back(&lane);
    const auto sum = [&](std::size_t from, std::size_t to) {
        std::size_t j = 0;
        for (; j + 2 <= lanes.size(); j += 2) sumLanes<2>(&lanes[j], from, to, &sums[j]);
        if (j < lanes.size()) sumLanes<1>(&lanes[j], from, to, &sums[j]);
    };
    if (p < block) {
        sum(0, p);
        sum(blockFrames_ - (block - p), blockFrames_);
    } else {
        sum(p - block, p);
    }
    std::vector<double> channelSums(static_cast<std::size_t>(channels_));
    std::size_t lane = 0;
    for (int signal = 0; signal < signals_; ++signal) {
        for (; lane < lanes_.size() && lanes_[lane].signal == signal; ++lane) {
            channelSums[static_cast<std::size_t>(lanes_[lane].first)] = sums[lane][0];
            if (lanes_[lane].second >= 0) channelSums[static_cast<std::size_t>(lanes_[lane].second)] = sums[lane][1];
        }
        double energy = 0.0;
        for (int c = 0; c < channels_; ++c) {
            const double weight = weights_[static_cast<std::size_t>(c)];
            if (weight == 0.0) continue;
            double channelSum = channelSums[static_cast<std::size_t>(c)];
            if (weight != 1.0) channelSum *= weight;
            energy += channelSum;
        }
        energy /= static_cast<double>(block);
        if (!(energy >= absoluteGate())) continue;
        Gates& g = gates_[static_cast<std::size_t>(signal)];
        g.sum += energy;
        g.lowest = g.count == 0 ? energy : std::min(g.lowest, energy);
        ++g.count;
        const double step = std::floor((levelOf(energy) - kAbsoluteGateLufs) / kStepLu);
        const std::size_t at = static_cast<std::size_t>(std::min<double>(std::max(step, 0.0), kSteps - 1));
        ++g.counts[at];
        g.energies[at] += energy;
    }
}

double Loudness::lufs(int signal) const {
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    if (!active_) return kNone;
    const Gates& g = gates_[static_cast<std::size_t>(signal)];
    if (g.count == 0) return kNone;
    const double gate = g.sum / static_cast<double>(g.count) * std::pow(10.0, kRelativeGateLu / 10.0);
    double gated = g.sum;
    std::uint64_t above = g.count;
    if (g.lowest < gate) {
        // Some blocks fall under the gate. A step takes its blocks' side of
        // it by their mean: only the step the gate falls in can hold blocks
        // on both sides.
        gated = 0.0, above = 0;
        for (int k = 0; k < kSteps; ++k)
            if (g.counts[k] && g.energies[k] / g.counts[k] >= gate) gated += g.energies[k], above += g.counts[k];
        if (above == 0) return kNone;
    }
    const double lufs = levelOf(gated / static_cast<double>(above));
    return std::isfinite(lufs) ? lufs : kNone;
}
