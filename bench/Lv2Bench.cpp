// Nanoseconds per stereo frame through the LV2 face, as a host runs it in
// 512-frame blocks, beside the VST 2.x module's processReplacing at the same
// rate: with every port connected, enabled, not listening and the meters
// read (the face's usual work), with the switches set otherwise, and with
// the inline display a host shows (its history kept, redraws asked for).
//
// DAV_BENCH_LV2_MODULE names another build's dav.so (an earlier commit's,
// say) to time in the same process; its runs are named "other". Compare
// them with interleaved repetitions:
//   lv2_bench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <lv2/core/lv2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchModule.h"
#include "host/Host.h"
#include "host_binding/Opcodes.h"
#include "lv2/InlineDisplay.h"
#include "lv2/Lv2Ports.h"
#include "support/Signals.h"

namespace {

constexpr std::size_t kFrames = 1 << 16;  // per iteration
constexpr std::size_t kBlock = 512;

const LV2_Descriptor* load(const char* path) {
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    auto entry = module ? reinterpret_cast<LV2_Descriptor_Function>(dlsym(module, "lv2_descriptor")) : nullptr;
    if (!entry || !entry(0)) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, module ? "no descriptor" : dlerror());
        std::exit(1);
    }
    return entry(0);
}

const LV2_Descriptor* built() {
    static const LV2_Descriptor* d = load(DAV_LV2_MODULE_PATH);
    return d;
}

const LV2_Descriptor* other() {
    static const LV2_Descriptor* d = load(std::getenv("DAV_BENCH_LV2_MODULE"));
    return d;
}

void perFrame(benchmark::State& state) {
    state.counters["per_frame"] = benchmark::Counter(
        static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

enum Switches { kUsual, kListening, kBypassed, kNoMeter, kDisplayed };

// FREQ 6500 Hz, AMOUNT -20 dB; ports an earlier build does not have are
// connected all the same (it ignores them).
void runFace(benchmark::State& state, const LV2_Descriptor* d, Switches switches) {
    const double rate = static_cast<double>(state.range(0));
    int redraws = 0;
    inlinedisplay::InlineDisplayRequest request{&redraws, [](void* count) { ++*static_cast<int*>(count); }};
    const LV2_Feature feature{inlinedisplay::kQueueDrawUri, &request};
    const LV2_Feature* features[] = {switches == kDisplayed ? &feature : nullptr, nullptr};
    LV2_Handle h = d->instantiate(d, rate, "", features);
    StereoBuffer in = musicLike(kFrames), out(kFrames);
    float freq = 6500.0f, amount = -20.0f, enabled = switches == kBypassed ? 0.0f : 1.0f;
    float listen = switches == kListening ? 1.0f : 0.0f, airLevel = 0.0f, highLevel = 0.0f;
    using namespace lv2port;
    d->connect_port(h, kFreq, &freq);
    d->connect_port(h, kAmount, &amount);
    d->connect_port(h, kEnabled, &enabled);
    d->connect_port(h, kListen, &listen);
    d->connect_port(h, kAirLevel, switches == kNoMeter ? nullptr : &airLevel);
    d->connect_port(h, kHighLevel, switches == kNoMeter ? nullptr : &highLevel);
    d->activate(h);
    for (auto _ : state) {
        for (std::size_t at = 0; at < kFrames; at += kBlock) {
            d->connect_port(h, kInLeft, in.left.data() + at);
            d->connect_port(h, kInRight, in.right.data() + at);
            d->connect_port(h, kOutLeft, out.left.data() + at);
            d->connect_port(h, kOutRight, out.right.data() + at);
            d->run(h, kBlock);
        }
        benchmark::DoNotOptimize(out.left.data());
        benchmark::DoNotOptimize(airLevel);
        benchmark::DoNotOptimize(highLevel);
        benchmark::DoNotOptimize(redraws);
        benchmark::ClobberMemory();
    }
    d->cleanup(h);
    perFrame(state);
}

void BM_Lv2(benchmark::State& state) { runFace(state, built(), kUsual); }
void BM_Lv2Other(benchmark::State& state) { runFace(state, other(), kUsual); }
void BM_Lv2Listening(benchmark::State& state) { runFace(state, built(), kListening); }
void BM_Lv2Bypassed(benchmark::State& state) { runFace(state, built(), kBypassed); }
void BM_Lv2NoMeter(benchmark::State& state) { runFace(state, built(), kNoMeter); }
void BM_Lv2Displayed(benchmark::State& state) { runFace(state, built(), kDisplayed); }

// The VST 2.x module at the same setting, blocks and rate.
void BM_Module(benchmark::State& state) {
    Host host;
    auto dav = host.instantiate(benchModule().entry());
    dav->dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(state.range(0)));
    dav->setParameter(0, 0.5f);
    dav->setParameter(1, 1.0f);
    StereoBuffer in = musicLike(kFrames), out(kFrames);
    AEffect* e = dav->effect();
    for (auto _ : state) {
        for (std::size_t at = 0; at < kFrames; at += kBlock)
            e->processReplacing(e, in.channels(at), out.channels(at), static_cast<std::int32_t>(kBlock));
        benchmark::DoNotOptimize(out.left.data());
        benchmark::ClobberMemory();
    }
    perFrame(state);
}

}  // namespace

int main(int argc, char** argv) {
    for (auto* bench : {benchmark::RegisterBenchmark("BM_Lv2", BM_Lv2),
                        benchmark::RegisterBenchmark("BM_Lv2Listening", BM_Lv2Listening),
                        benchmark::RegisterBenchmark("BM_Lv2Bypassed", BM_Lv2Bypassed),
                        benchmark::RegisterBenchmark("BM_Lv2NoMeter", BM_Lv2NoMeter),
                        benchmark::RegisterBenchmark("BM_Lv2Displayed", BM_Lv2Displayed),
                        benchmark::RegisterBenchmark("BM_Module", BM_Module)})
        bench->Arg(44100)->Arg(96000);
    if (std::getenv("DAV_BENCH_LV2_MODULE"))
        benchmark::RegisterBenchmark("BM_Lv2Other", BM_Lv2Other)->Arg(44100)->Arg(96000);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
