// A fixed scenario whose output must be the same, bit for bit, on every
// platform and build: 64-bit and 32-bit Linux, Windows. The input is made
// with integer arithmetic only, so no platform's math library touches it.
// Run it first thing in a thread whose noise generator is fresh.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "host_binding/AEffect.h"
#include "host_binding/Opcodes.h"

namespace golden {

struct Case {
    float sampleRate, freq, amount;
    std::uint64_t outputHash;  // FNV-1a over the left then right output's bytes
};

// The expected hashes, recorded from the x86-64 build (whose loop equals the
// scalar reference bit for bit).
constexpr Case kCases[] = {
    {44100.0f, 0.3f, 0.9f, 0x85b72195897df431ull},
    {96000.0f, 0.8f, 0.5f, 0xe174e9b525365943ull},
};
constexpr int kFrames = 6000;
constexpr int kBlock = 256;

inline std::uint64_t fnv1a(const void* data, std::size_t size, std::uint64_t hash) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

// Noise bursts over a triangle wave, exactly representable.
inline void makeInput(std::vector<float>& left, std::vector<float>& right) {
    left.resize(kFrames);
    right.resize(kFrames);
    std::uint32_t r = 2024;
    for (int i = 0; i < kFrames; ++i) {
        r = r * 1103515245u + 12345u;
        const float noise = static_cast<float>(static_cast<int>(r >> 16 & 0xFFFF) - 32768) / 65536.0f;
        const int phase = i % 64;
        const float triangle = static_cast<float>(phase < 32 ? phase : 64 - phase) / 64.0f - 0.25f;
        const bool burst = (i / 500) % 2 == 0;
        left[i] = triangle + (burst ? noise : 0.0f);
        right[i] = -triangle + (burst ? 0.0f : noise);
    }
}

// The left then the right channel hashed as kCases' hashes are.
inline std::uint64_t hashOf(const std::vector<float>& left, const std::vector<float>& right) {
    const std::uint64_t hash = fnv1a(left.data(), left.size() * sizeof(float), 0xcbf29ce484222325ull);
    return fnv1a(right.data(), right.size() * sizeof(float), hash);
}

// Calls `block(at, frames)` for each of the scenario's blocks in turn.
template <class Block>
void forEachBlock(Block block) {
    for (int at = 0; at < kFrames; at += kBlock) block(at, kFrames - at < kBlock ? kFrames - at : kBlock);
}

// The input through `process(ins, outs, frames)`, stereo, block by block,
// and the output hashed; 0 where a block is refused (process gives false),
// which no case's hash is.
template <class Process>
std::uint64_t renderBlocks(Process process) {
    std::vector<float> inL, inR, outL(kFrames), outR(kFrames);
    makeInput(inL, inR);
    bool processed = true;
    forEachBlock([&](int at, int n) {
        float* ins[2] = {inL.data() + at, inR.data() + at};
        float* outs[2] = {outL.data() + at, outR.data() + at};
        processed = processed && process(ins, outs, n);
    });
    return processed ? hashOf(outL, outR) : 0;
}

// Renders one case on a fresh instance as a host would and hashes the output.
inline std::uint64_t render(AEffect* e, const Case& c) {
    e->setParameter(e, 0, c.freq);
    e->setParameter(e, 1, c.amount);
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, c.sampleRate);
    e->dispatcher(e, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    return renderBlocks([&](float** ins, float** outs, int n) {
        e->processReplacing(e, ins, outs, n);
        return true;
    });
}

// The record as a host reads it: each field at its published offset for
// this platform's pointer width. Returns the first field that is wrong, or
// null when all are right.
inline const char* checkRecordBytes(const AEffect* e) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(e);
    const bool wide = sizeof(void*) == 8;
    auto i32 = [&](std::size_t offset) {
        std::int32_t v;
        std::memcpy(&v, bytes + offset, sizeof v);
        return v;
    };
    struct Field {
        const char* name;
        std::size_t offset32, offset64;
        std::int32_t value;
    };
    const Field fields[] = {
        {"magic", 0, 0, 0x56737450},       {"numPrograms", 20, 40, 1},
        {"numParams", 24, 44, 2},          {"numInputs", 28, 48, 2},
        {"numOutputs", 32, 52, 2},         {"flags", 36, 56, 24},
        {"initialDelay", 48, 80, 0},       {"realQualities", 52, 84, 0},
        {"offQualities", 56, 88, 0},       {"uniqueID", 72, 112, 0x33747A57},
        {"version", 76, 116, 1},
    };
    for (const Field& f : fields)
        if (i32(wide ? f.offset64 : f.offset32) != f.value) return f.name;
    float ioRatio;
    std::memcpy(&ioRatio, bytes + (wide ? 92 : 60), sizeof ioRatio);
    if (ioRatio != 1.0f) return "ioRatio";
    void* object;
    std::memcpy(&object, bytes + (wide ? 96 : 64), sizeof object);
    if (object == nullptr) return "object";
    for (std::size_t i = wide ? 128 : 84; i < (wide ? 188u : 144u); ++i)
        if (bytes[i] != 0) return "future";
    if (sizeof(AEffect) != (wide ? 192u : 144u)) return "size";
    return nullptr;
}

}  // namespace golden
