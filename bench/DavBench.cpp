// Nanoseconds per stereo frame of Dav's processing, against two yardsticks:
// the floor (one filter stage's own recurrence, which nothing can overlap)
// and the reference (the plain scalar loop the fast one must equal).
#include <benchmark/benchmark.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchModule.h"
#include "effect/SampleLoopBuild.h"
#include "effect/StereoLanes.h"
#include "vst2/Dav.h"
#include "host/Host.h"
#include "host_binding/Opcodes.h"
#include "support/ReferenceDav.h"
#include "support/Signals.h"

namespace {

constexpr std::size_t kFrames = 1 << 16;  // per iteration, whatever the block size

void perFrame(benchmark::State& state, std::size_t frames = kFrames) {
    state.counters["per_frame"] = benchmark::Counter(
        static_cast<double>(frames),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <bool replacing>
void processBlocks(benchmark::State& state, bool silence, PluginModule& module, float rate, std::size_t block) {
    Host host;
    auto dav = host.instantiate(module.entry());
    dav->dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    dav->setParameter(0, 0.5f);
    dav->setParameter(1, 1.0f);
    StereoBuffer in = silence ? StereoBuffer(kFrames) : musicLike(kFrames), out(kFrames);
    AEffect* e = dav->effect();
    for (auto _ : state) {
        for (std::size_t at = 0; at < kFrames; at += block) {
            if (replacing)
                e->processReplacing(e, in.channels(at), out.channels(at), static_cast<std::int32_t>(block));
            else
                e->process(e, in.channels(at), out.channels(at), static_cast<std::int32_t>(block));
        }
        benchmark::DoNotOptimize(out.left.data());
        benchmark::ClobberMemory();
    }
    perFrame(state);
}

// At 44.1 kHz, in blocks of the size given.
template <bool replacing>
void processBlocks(benchmark::State& state, bool silence, PluginModule& module = benchModule()) {
    processBlocks<replacing>(state, silence, module, 44100.0f, static_cast<std::size_t>(state.range(0)));
}

void BM_ProcessReplacing(benchmark::State& state) { processBlocks<true>(state, false); }
void BM_ProcessReplacingSilence(benchmark::State& state) { processBlocks<true>(state, true); }
void BM_Process(benchmark::State& state) { processBlocks<false>(state, false); }

// 256-frame blocks at the rate given: above 44.1 kHz the air passes the
// band limit.
void BM_ProcessAtRate(benchmark::State& state) {
    state.SetLabel(std::to_string(state.range(0)) + " Hz");
    processBlocks<true>(state, false, benchModule(), static_cast<float>(state.range(0)), 256);
}

// Another build of the module (DAV_BENCH_BASELINE, e.g. the commit before a
// change) in the same process, its runs interleaved with this build's.
PluginModule* baselineModule() {
    static std::unique_ptr<PluginModule> m = []() -> std::unique_ptr<PluginModule> {
        const char* path = std::getenv("DAV_BENCH_BASELINE");
        if (!path || !*path) return nullptr;
        std::string error;
        auto loaded = PluginModule::load(path, error);
        if (!loaded) {
            std::fprintf(stderr, "cannot load %s: %s\n", path, error.c_str());
            std::exit(1);
        }
        return loaded;
    }();
    return m.get();
}

void BM_BaselineProcessReplacing(benchmark::State& state) {
    processBlocks<true>(state, false, *baselineModule());
}

// The baseline at the rate given, against BM_ProcessAtRate: the
// band-limited loop's cost against another build's.
void BM_BaselineProcessAtRate(benchmark::State& state) {
    state.SetLabel(std::to_string(state.range(0)) + " Hz");
    processBlocks<true>(state, false, *baselineModule(), static_cast<float>(state.range(0)), 256);
}

// One stage's band -> low -> high -> band chain with its roundings to float,
// alone: the latency no implementation of these numbers can get under. Two
// forms: one channel with scalar conversions, and (BM_Floor) both channels
// in one register with the packed conversions the sample loop uses. On the
// 2-core AMD EPYC VM this project is measured on they are level within 1 %
// (10.5 to 10.9 ns, medians of 9); elsewhere the packed form has been seen
// 14 % faster. The ratios take whichever is faster in the run.
void BM_FloorScalar(benchmark::State& state) {
    StereoBuffer in = musicLike(kFrames), out(kFrames);
    const double f = 0.893351f, g = 0.7f, d = 0.7f;
    float low = 0.0f, band = 0.0f;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kFrames; ++i) {
            low = static_cast<float>(low + f * band);
            const float high = static_cast<float>((g * in.left[i] - low) - d * band);
            band = static_cast<float>(band + f * high);
            out.left[i] = high;
        }
        benchmark::DoNotOptimize(out.left.data());
        benchmark::ClobberMemory();
    }
    perFrame(state);
}

void BM_Floor(benchmark::State& state) {
    StereoBuffer in = musicLike(kFrames), out(kFrames);
    const StereoLanes f = both(0.893351f), g = both(0.7f), d = both(0.7f);
    StereoLanes low = both(0.0), band = both(0.0);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kFrames; ++i) {
            low = roundToFloat(low + f * band);
            const StereoLanes high = roundToFloat((g * loadSplit(&in.left[i], &in.right[i]) - low) - d * band);
            band = roundToFloat(band + f * high);
            storeSplit(&out.left[i], &out.right[i], high);
        }
        benchmark::DoNotOptimize(out.left.data());
        benchmark::ClobberMemory();
    }
    perFrame(state);
}

// The same chain with the multiply-adds fused as the fused loop fuses them
// (effect/FusedSteps.h): its floor, on processors that have fused
// multiply-add.
#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) void fusedFloor(benchmark::State& state) {
    StereoBuffer in = musicLike(kFrames), out(kFrames);
    const __m128d f = _mm_set1_pd(0.893351f), g = _mm_set1_pd(0.7f), d = _mm_set1_pd(0.7f);
    StereoLanes low = both(0.0), band = both(0.0);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kFrames; ++i) {
            low = roundToFloat({_mm_fmadd_pd(f, band.v, low.v)});
            const __m128d x = loadSplit(&in.left[i], &in.right[i]).v;
            const StereoLanes high = roundToFloat({_mm_fnmadd_pd(d, band.v, _mm_fmsub_pd(g, x, low.v))});
            band = roundToFloat({_mm_fmadd_pd(f, high.v, band.v)});
            storeSplit(&out.left[i], &out.right[i], high);
        }
        benchmark::DoNotOptimize(out.left.data());
        benchmark::ClobberMemory();
    }
    perFrame(state);
}

void BM_FloorFused(benchmark::State& state) {
    if (!processorRuns(SampleLoopBuild::kFused)) return state.SkipWithError("this processor does not fuse");
    fusedFloor(state);
}
#endif

// The sample loop in each of its builds (0: separate, 1: fused), forced
// through the tests' seam in the effect linked into this program, at the
// rate given, in 256-frame blocks.
std::intptr_t quietHost(AEffect*, std::int32_t opcode, std::int32_t, std::intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

void BM_LoopBuild(benchmark::State& state) {
    const SampleLoopBuild build = state.range(0) ? SampleLoopBuild::kFused : SampleLoopBuild::kSeparate;
    state.SetLabel(std::string(state.range(0) ? "fused" : "separate") + ", " + std::to_string(state.range(1)) + " Hz");
    if (!useSampleLoopBuildForTests(build)) return state.SkipWithError("this processor does not fuse");
    Dav dav(quietHost);
    AEffect* e = dav.getAeffect();
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, static_cast<float>(state.range(1)));
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    e->setParameter(e, 0, 0.5f);
    e->setParameter(e, 1, 1.0f);
    StereoBuffer in = musicLike(kFrames), out(kFrames);
    constexpr std::size_t kBlock = 256;
    for (auto _ : state) {
        for (std::size_t at = 0; at < kFrames; at += kBlock)
            e->processReplacing(e, in.channels(at), out.channels(at), static_cast<std::int32_t>(kBlock));
        benchmark::DoNotOptimize(out.left.data());
        benchmark::ClobberMemory();
    }
    perFrame(state);
}

void BM_Reference(benchmark::State& state) {
    ReferenceDav dav;
    dav.setParameter(0, 0.5f);
    dav.setParameter(1, 1.0f);
    StereoBuffer in = musicLike(kFrames), out(kFrames);
    const auto block = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        for (std::size_t at = 0; at < kFrames; at += block)
            dav.processReplacing(in.left.data() + at, in.right.data() + at, out.left.data() + at,
                                 out.right.data() + at, static_cast<int>(block));
        benchmark::DoNotOptimize(out.left.data());
        benchmark::ClobberMemory();
    }
    perFrame(state);
}

// A session's worth of instances on one thread, each with its state and
// buffers in allocations of its own, processed round-robin, 256 frames
// each: time per stereo frame of one instance.
void BM_ManyInstances(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    constexpr std::size_t kBlock = 256;
    Host host;
    std::vector<std::unique_ptr<PluginInstance>> davs;
    std::vector<std::unique_ptr<StereoBuffer>> ins, outs;
    for (std::size_t k = 0; k < count; ++k) {
        davs.push_back(host.instantiate(benchModule().entry()));
        davs.back()->setParameter(0, 0.5f);
        davs.back()->setParameter(1, 1.0f);
        StereoBuffer music = musicLike(kBlock, 0.5f, static_cast<std::uint32_t>(k + 1));
        ins.push_back(std::make_unique<StereoBuffer>(std::move(music)));
        outs.push_back(std::make_unique<StereoBuffer>(kBlock));
    }
    for (auto _ : state) {
        for (std::size_t k = 0; k < count; ++k) {
            AEffect* e = davs[k]->effect();
            e->processReplacing(e, ins[k]->channels(), outs[k]->channels(), static_cast<std::int32_t>(kBlock));
        }
        benchmark::ClobberMemory();
    }
    perFrame(state, count * kBlock);
}

// One FREQ change: at 44.1 kHz the original formula, at other rates the
// stage matched to it. A host may send one per block while automating.
void setFreqCalls(benchmark::State& state, PluginModule& module) {
    Host host;
    auto dav = host.instantiate(module.entry());
    dav->dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(state.range(0)));
    AEffect* e = dav->effect();
    float freq = 0.0f;
    for (auto _ : state) {
        e->setParameter(e, 0, freq);
        freq = freq < 1.0f ? freq + 0.001f : 0.0f;
    }
    perFrame(state, 1);  // per call
}

void BM_SetFreq(benchmark::State& state) { setFreqCalls(state, benchModule()); }

// One AMOUNT change: only the noise gain changes, at every rate.
void BM_SetAmount(benchmark::State& state) {
    Host host;
    auto dav = host.instantiate(benchModule().entry());
    dav->dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(state.range(0)));
    dav->setParameter(0, 0.5f);
    AEffect* e = dav->effect();
    float amount = 0.0f;
    for (auto _ : state) {
        e->setParameter(e, 1, amount);
        amount = amount < 1.0f ? amount + 0.001f : 0.0f;
    }
    perFrame(state, 1);  // per call
}

// Sample-accurate AMOUNT automation as a host may send it: a change before
// every one-frame block. Time per frame, the change included.
void BM_AmountAutomation(benchmark::State& state) {
    Host host;
    auto dav = host.instantiate(benchModule().entry());
    dav->dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(state.range(0)));
    dav->dispatch(effMainsChanged, 0, 1);
    dav->setParameter(0, 0.5f);
    constexpr std::size_t kAutomated = 1 << 12;
    StereoBuffer in = musicLike(kAutomated), out(kAutomated);
    AEffect* e = dav->effect();
    for (auto _ : state) {
        for (std::size_t at = 0; at < kAutomated; ++at) {
            e->setParameter(e, 1, static_cast<float>(at) * (1.0f / kAutomated));
            e->processReplacing(e, in.channels(at), out.channels(at), 1);
        }
        benchmark::DoNotOptimize(out.left.data());
        benchmark::ClobberMemory();
    }
    perFrame(state, kAutomated);
}

// FREQ automation as a host sends it: a change before every 32-frame
// block, against the same blocks without changes, at the rate given. Time
// per frame, the changes included.
constexpr std::size_t kAutomationBlock = 32;

void automateFreq(benchmark::State& state, bool automated, PluginModule& module = benchModule()) {
    const float rate = static_cast<float>(state.range(0));
    state.SetLabel(std::to_string(state.range(0)) + " Hz");
    Host host;
    auto dav = host.instantiate(module.entry());
    dav->dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    dav->dispatch(effMainsChanged, 0, 1);
    dav->setParameter(0, 0.5f);
    dav->setParameter(1, 1.0f);
    constexpr std::size_t kAutomated = 1 << 14;
    StereoBuffer in = musicLike(kAutomated), out(kAutomated);
    AEffect* e = dav->effect();
    float freq = 0.0f;
    for (auto _ : state) {
        for (std::size_t at = 0; at < kAutomated; at += kAutomationBlock) {
            if (automated) {
                e->setParameter(e, 0, freq);
                freq = freq < 1.0f ? freq + 0.001f : 0.0f;
            }
            e->processReplacing(e, in.channels(at), out.channels(at), static_cast<std::int32_t>(kAutomationBlock));
        }
        benchmark::DoNotOptimize(out.left.data());
        benchmark::ClobberMemory();
    }
    perFrame(state, kAutomated);
}

void BM_FreqAutomation(benchmark::State& state) { automateFreq(state, true); }
void BM_FreqSteady(benchmark::State& state) { automateFreq(state, false); }

// The same three for the baseline build, so that one run shows FREQ's cost
// before and after. Named apart from the loop's Baseline benchmarks, which
// scripts/bench.sh times again in processes of their own.
void BM_EarlierSetFreq(benchmark::State& state) { setFreqCalls(state, *baselineModule()); }
void BM_EarlierFreqAutomation(benchmark::State& state) { automateFreq(state, true, *baselineModule()); }
void BM_EarlierFreqSteady(benchmark::State& state) { automateFreq(state, false, *baselineModule()); }

BENCHMARK(BM_ProcessReplacing)->Arg(32)->Arg(256)->Arg(4096);
BENCHMARK(BM_ProcessReplacingSilence)->Arg(32)->Arg(256)->Arg(4096);
BENCHMARK(BM_Process)->Arg(256);
BENCHMARK(BM_ProcessAtRate)->Arg(44100)->Arg(48000)->Arg(96000)->Arg(192000)->Arg(768000);
BENCHMARK(BM_Floor);
BENCHMARK(BM_FloorScalar);
#if defined(__x86_64__)
BENCHMARK(BM_FloorFused);
#endif
BENCHMARK(BM_LoopBuild)->ArgsProduct({{0, 1}, {44100, 48000, 96000, 768000}});
BENCHMARK(BM_Reference)->Arg(256);
BENCHMARK(BM_SetFreq)->Arg(44100)->Arg(48000)->Arg(96000)->Arg(768000);
BENCHMARK(BM_FreqAutomation)->Arg(44100)->Arg(48000)->Arg(96000)->Arg(768000);
BENCHMARK(BM_FreqSteady)->Arg(44100)->Arg(48000)->Arg(96000)->Arg(768000);
BENCHMARK(BM_SetAmount)->Arg(44100)->Arg(48000)->Arg(96000);
BENCHMARK(BM_AmountAutomation)->Arg(44100)->Arg(48000);
BENCHMARK(BM_ManyInstances)->Arg(64);

// Prints the table as usual and keeps each benchmark's time per frame.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto it = run.counters.find("per_frame");  // seconds
            if (it != run.counters.end()) nsPerFrame[run.benchmark_name()] = it->second.value * 1e9;
        }
    }
    std::map<std::string, double> nsPerFrame;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (baselineModule()) {
        benchmark::RegisterBenchmark("BM_BaselineProcessReplacing", BM_BaselineProcessReplacing)->Arg(256);
        benchmark::RegisterBenchmark("BM_BaselineProcessAtRate", BM_BaselineProcessAtRate)
            ->Arg(48000)->Arg(96000)->Arg(768000);
        for (auto [name, function] : {std::pair{"BM_EarlierSetFreq", BM_EarlierSetFreq},
                                      std::pair{"BM_EarlierFreqAutomation", BM_EarlierFreqAutomation},
                                      std::pair{"BM_EarlierFreqSteady", BM_EarlierFreqSteady}})
            benchmark::RegisterBenchmark(name, function)->Arg(44100)->Arg(48000)->Arg(96000)->Arg(768000);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // With --benchmark_repetitions, the medians stand for each benchmark.
    auto& t = reporter.nsPerFrame;
    auto timeOf = [&](const std::string& name) {
        return t.count(name + "_median") ? t.at(name + "_median") : t.count(name) ? t.at(name) : 0.0;
    };
    auto ratio = [&](const char* a, const char* b) {
        if (timeOf(a) > 0 && timeOf(b) > 0)
            std::printf("%-64s %6.2f\n", (std::string(a) + " / " + b).c_str(), timeOf(a) / timeOf(b));
    };
    auto spreadOf = [&](const std::string& name) {
        return t.count(name + "_stddev") ? t.at(name + "_stddev") : 0.0;
    };
    std::printf("\nns per stereo frame (BM_Set*: per call): median, standard deviation\n");
    for (const auto& [name, ns] : t) {
        const std::size_t cut = name.rfind("_median");
        if (cut == std::string::npos || cut + 7 != name.size()) continue;
        const std::string base = name.substr(0, cut);
        std::printf("%-40s %8.2f %8.2f\n", base.c_str(), ns, spreadOf(base));
    }
    // The floor is the faster of its two forms.
    if (timeOf("BM_FloorScalar") > 0 && (timeOf("BM_Floor") == 0 || timeOf("BM_FloorScalar") < timeOf("BM_Floor")))
        t["BM_Floor_median"] = timeOf("BM_FloorScalar");
    std::printf("\nratios of time per stereo frame (the floor: the faster of BM_Floor and BM_FloorScalar)\n");
    ratio("BM_ProcessReplacing/256", "BM_Floor");
    ratio("BM_ProcessReplacing/4096", "BM_Floor");
    ratio("BM_ProcessReplacing/256", "BM_Reference/256");
    ratio("BM_ProcessReplacingSilence/256", "BM_ProcessReplacing/256");
    ratio("BM_Process/256", "BM_ProcessReplacing/256");
    ratio("BM_ManyInstances/64", "BM_ProcessReplacing/256");
    // The loop at 44.1 kHz against the baseline build; the band limit's cost
    // above 44.1 kHz.
    ratio("BM_ProcessReplacing/256", "BM_BaselineProcessReplacing/256");
    ratio("BM_ProcessAtRate/48000", "BM_ProcessAtRate/44100");
    ratio("BM_ProcessAtRate/96000", "BM_ProcessAtRate/44100");
    ratio("BM_ProcessAtRate/768000", "BM_ProcessAtRate/44100");
    for (const char* rate : {"48000", "96000", "768000"})
        ratio((std::string("BM_ProcessAtRate/") + rate).c_str(), (std::string("BM_BaselineProcessAtRate/") + rate).c_str());
    // Each build of the loop against its floor and above 44.1 kHz, beside the
    // targets (docs/performance.md).
    auto target = [&](const std::string& a, const std::string& b, double most) {
        if (timeOf(a) > 0 && timeOf(b) > 0)
            std::printf("%-64s %6.2f   (target: at most %.2f)\n", (a + " / " + b).c_str(), timeOf(a) / timeOf(b),
                        most);
    };
    target("BM_LoopBuild/1/44100", "BM_FloorFused", 1.15);
    target("BM_LoopBuild/0/44100", "BM_Floor", 1.25);
    for (const char* build : {"0", "1"})
        for (const char* rate : {"48000", "96000", "768000"})
            target(std::string("BM_LoopBuild/") + build + "/" + rate, std::string("BM_LoopBuild/") + build + "/44100",
                   1.2);
    // AMOUNT refits nothing: the same cost at every rate.
    ratio("BM_SetAmount/48000", "BM_SetAmount/44100");
    ratio("BM_SetAmount/96000", "BM_SetAmount/44100");
    ratio("BM_AmountAutomation/48000", "BM_AmountAutomation/44100");
    // FREQ automation against steady processing in the same blocks, this
    // build's and the baseline build's.
    for (const char* build : {"BM_", "BM_Earlier"})
        for (const char* rate : {"44100", "48000", "96000", "768000"})
            ratio((build + std::string("FreqAutomation/") + rate).c_str(),
                  (build + std::string("FreqSteady/") + rate).c_str());
    return 0;
}
