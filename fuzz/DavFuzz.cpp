// Drives instances through arbitrary sequences of everything a host can do:
// any request with any arguments, any parameter value, sample-rate changes
// and processing of random blocks. Under ASan and UBSan nothing may crash or
// report; text requests get buffers of exactly the promised size; and output
// must be finite whenever the input is finite and of sane size, both
// parameters lie in 0..1 and the rate in 8..384 kHz, starting from a state
// such input leaves (a block outside those bounds may leave the filters huge
// but finite; the next block then spoils once and the instance recovers).
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "vst2/Dav.h"
#include "host_binding/AEffect.h"
#include "host_binding/Opcodes.h"
#include "host_binding/PluginEntry.h"

namespace {

std::intptr_t fuzzHost(AEffect*, std::int32_t opcode, std::int32_t, std::intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

void check(bool condition) {
    if (!condition) __builtin_trap();
}

struct Instance {
    AEffect* effect;
    float freq = 0.0f, amount = 0.0f, rate = 44100.0f;

    bool withinContract() const {
        return freq >= 0.0f && freq <= 1.0f && amount >= 0.0f && amount <= 1.0f &&
               rate >= 8000.0f && rate <= 384000.0f;
    }
};

float anyFloat(FuzzedDataProvider& data) {
    switch (data.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return data.ConsumeFloatingPointInRange<float>(0.0f, 1.0f);
    case 1: {
        const std::uint32_t bits = data.ConsumeIntegral<std::uint32_t>();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;  // NaNs, infinities, subnormals
    }
    case 2: return data.ConsumeFloatingPointInRange<float>(8000.0f, 384000.0f);
    default: return data.ConsumeFloatingPoint<float>();
    }
}

// A text request with a heap buffer of exactly `size` bytes, so that any
// write past it is an AddressSanitizer report; the text must end in it.
void textRequest(Instance& in, std::int32_t opcode, std::int32_t index, std::size_t size) {
    std::unique_ptr<char[]> buffer(new char[size]);
    std::memset(buffer.get(), 0x7f, size);
    in.effect->dispatcher(in.effect, opcode, index, 0, buffer.get(), 0.0f);
    bool untouched = true;
    for (std::size_t i = 0; i < size; ++i) untouched = untouched && buffer[i] == 0x7f;
    check(untouched || std::memchr(buffer.get(), 0, size) != nullptr);
}

bool saneState(const AEffect* e) {
    const DavState& s = static_cast<Dav*>(static_cast<AudioEffect*>(e->object))->state();
    bool sane = std::fabs(s.envL) <= 1e6f && std::fabs(s.envR) <= 1e6f;
    for (const FilterStage* f : {&s.sigA, &s.sigB, &s.noiseA, &s.noiseB})
        for (float v : {f->lowL, f->lowR, f->bandL, f->bandR}) sane = sane && std::fabs(v) <= 1e6f;
    return sane;
}

void processBlock(Instance& in, FuzzedDataProvider& data) {
    const int frames = data.ConsumeIntegralInRange<int>(-4, 600);
    const std::size_t n = frames > 0 ? static_cast<std::size_t>(frames) : 0;
    std::vector<float> inL(n + 1), inR(n + 1), outL(n + 1), outR(n + 1);
    const int kind = data.ConsumeIntegralInRange<int>(0, 3);
    bool sane = true;
    for (std::size_t i = 0; i < n; ++i) {
        float l = 0.0f, r = 0.0f;
        if (kind == 1) l = std::sin(0.3f * i), r = std::cos(0.05f * i);
        if (kind == 2 && data.remaining_bytes() >= 8) l = anyFloat(data), r = anyFloat(data);
        if (kind == 3) l = r = (i % 2) ? 1.0f : -1.0f;
        inL[i] = l, inR[i] = r;
        sane = sane && std::isfinite(l) && std::isfinite(r) && std::fabs(l) <= 1e4f && std::fabs(r) <= 1e4f;
    }
    sane = sane && saneState(in.effect);
    const bool inPlace = data.ConsumeBool();
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    float** target = inPlace ? ins : outs;
    if (data.ConsumeBool())
        in.effect->processReplacing(in.effect, ins, target, frames);
    else
        in.effect->process(in.effect, ins, target, frames);
    if (sane && in.withinContract() && !inPlace)
        for (std::size_t i = 0; i < n; ++i) check(std::isfinite(outL[i]) && std::isfinite(outR[i]));
    check(outL[n] == 0.0f && outR[n] == 0.0f);  // nothing written past the count
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    std::vector<Instance> instances;
    instances.push_back({createPluginInstance(fuzzHost)});
    check(instances[0].effect != nullptr);

    while (data.remaining_bytes() > 0 && !instances.empty()) {
        const int which = data.ConsumeIntegralInRange<int>(0, static_cast<int>(instances.size()) - 1);
        Instance& in = instances[static_cast<std::size_t>(which)];
        AEffect* e = in.effect;
        switch (data.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
            if (instances.size() < 3) instances.push_back({createPluginInstance(fuzzHost)});
            break;
        case 1:
            check(e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f) == 1);
            instances.erase(instances.begin() + which);
            break;
        case 2: {  // any request but close, with a scratch area behind ptr
            std::int32_t opcode = data.ConsumeIntegral<std::int32_t>();
            if (data.ConsumeBool()) opcode = data.ConsumeIntegralInRange<std::int32_t>(-2, 70);
            if (opcode == effClose) break;
            if (opcode >= effSetProgramName && opcode <= effGetParamName) {
                const std::int32_t index = data.ConsumeIntegralInRange<std::int32_t>(-2, 3);
                if (opcode == effSetProgramName) {
                    std::string name = data.ConsumeRandomLengthString(80);
                    e->dispatcher(e, opcode, 0, 0, &name[0], 0.0f);
                } else {
                    textRequest(in, opcode, index, opcode == effGetProgramName ? 40 : 9);
                }
                break;
            }
            if (opcode == effSetSampleRate || opcode == effSetBlockSizeAndSampleRate) break;
            alignas(16) char scratch[256] = {};
            void* ptr = data.ConsumeBool() ? scratch : nullptr;
            e->dispatcher(e, opcode, data.ConsumeIntegral<std::int32_t>(),
                          static_cast<std::intptr_t>(data.ConsumeIntegral<std::int32_t>()), ptr,
                          anyFloat(data));
            break;
        }
        case 3: {
            const std::int32_t index = data.ConsumeIntegralInRange<std::int32_t>(-1, 2);
            const float value = anyFloat(data);
            e->setParameter(e, index, value);
            if (index == 0) in.freq = value;
            if (index == 1) in.amount = value;
            break;
        }
        case 4: {
            const std::int32_t index = data.ConsumeIntegralInRange<std::int32_t>(-1, 2);
            const float value = e->getParameter(e, index);
            const float expected = index == 0 ? in.freq : index == 1 ? in.amount : 0.0f;
            check(std::memcmp(&value, &expected, sizeof value) == 0);
            break;
        }
        case 5: {
            const float rate = anyFloat(data);
            const std::int32_t opcode = data.ConsumeBool() ? effSetSampleRate : effSetBlockSizeAndSampleRate;
            e->dispatcher(e, opcode, 0, 512, nullptr, rate);
            if (rate > 0.0f && std::isfinite(rate)) in.rate = rate;
            break;
        }
        default: processBlock(in, data); break;
        }
    }
    for (Instance& in : instances) in.effect->dispatcher(in.effect, effClose, 0, 0, nullptr, 0.0f);
    return 0;
}
