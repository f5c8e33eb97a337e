// Nanoseconds per stereo frame of dav-render's own work besides reading,
// the plug-in and writing: what --quiet adds (the scans of what is read
// and written, the moves between interleaved frames and the plug-in's
// channels), and what the summary's meters add, beside libebur128's.
#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <random>
#include <vector>

#include "tools/render/measure/Loudness.h"
#include "tools/render/measure/Measurements.h"
#include "tools/render/measure/TruePeak.h"
#include "tools/render/plugin/PairLayout.h"

namespace {

constexpr std::size_t kChunk = 4096;  // the renderer's chunk at its default block
constexpr int kRate = 44100;

std::vector<float> noise(std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> s(2 * kChunk);
    for (float& x : s) x = uniform(random);
    return s;
}

void perFrame(benchmark::State& state) {
    state.counters["per_frame"] = benchmark::Counter(
        static_cast<double>(kChunk), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A chunk's way through --quiet, but for the plug-in: the input scanned,
// split into the plug-in's channels, joined back, the output scanned.
void BM_RenderOwnWork(benchmark::State& state) {
    const std::vector<float> in = noise(1);
    std::vector<float> left(kChunk), right(kChunk), out(2 * kChunk);
    SampleStats read(0), written(24);
    for (auto _ : state) {
        read.add(in.data(), in.size());
        splitPair(in.data(), 2, 0, 2, left.data(), right.data(), kChunk);
        joinPair(left.data(), right.data(), 2, 0, 2, out.data(), kChunk);
        written.add(out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    perFrame(state);
}

void BM_LoudnessDryAndWet(benchmark::State& state) {
    const std::vector<float> dry = noise(2), wet = noise(3);
    Loudness meter(2, kRate, 2);
    const float* both[2] = {dry.data(), wet.data()};
    for (auto _ : state) meter.add(both, kChunk);
    perFrame(state);
}

void BM_Ebur128LoudnessDryAndWet(benchmark::State& state) {
    const std::vector<float> dry = noise(2), wet = noise(3);
    ebur128_state* a = ebur128_init(2, kRate, EBUR128_MODE_I);
    ebur128_state* b = ebur128_init(2, kRate, EBUR128_MODE_I);
    for (auto _ : state) {
        ebur128_add_frames_float(a, dry.data(), kChunk);
        ebur128_add_frames_float(b, wet.data(), kChunk);
    }
    ebur128_destroy(&a);
    ebur128_destroy(&b);
    perFrame(state);
}

void BM_TruePeak(benchmark::State& state) {
    const std::vector<float> s = noise(4);
    TruePeak meter(2, kRate);
    for (auto _ : state) meter.add(s.data(), kChunk);
    perFrame(state);
}

void BM_Ebur128TruePeak(benchmark::State& state) {
    const std::vector<float> s = noise(4);
    ebur128_state* meter = ebur128_init(2, kRate, EBUR128_MODE_TRUE_PEAK);
    for (auto _ : state) ebur128_add_frames_float(meter, s.data(), kChunk);
    ebur128_destroy(&meter);
    perFrame(state);
}

}  // namespace

BENCHMARK(BM_RenderOwnWork);
BENCHMARK(BM_LoudnessDryAndWet);
BENCHMARK(BM_Ebur128LoudnessDryAndWet);
BENCHMARK(BM_TruePeak);
BENCHMARK(BM_Ebur128TruePeak);
BENCHMARK_MAIN();
