// The effect record a host reads after calling the entry function, and the
// function types that stand in it. The layout is the published binary
// interface: 4-byte fields on 32-bit x86 (144 bytes), pointer-sized function,
// reserved and object fields on 64-bit platforms (192 bytes).
#pragma once

#include <cstddef>
#include <cstdint>

struct AEffect;

// The host callback. `value` and the answer are pointer-sized so that an
// address a host hands back passes through unchanged on 64-bit platforms.
typedef std::intptr_t (*audioMasterCallback)(AEffect* effect, std::int32_t opcode,
                                             std::int32_t index, std::intptr_t value,
                                             void* ptr, float opt);

typedef std::intptr_t (*AEffectDispatcherProc)(AEffect* effect, std::int32_t opcode,
                                               std::int32_t index, std::intptr_t value,
                                               void* ptr, float opt);
typedef void (*AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs,
                                   std::int32_t sampleFrames);
typedef void (*AEffectSetParameterProc)(AEffect* effect, std::int32_t index, float value);
typedef float (*AEffectGetParameterProc)(AEffect* effect, std::int32_t index);

// V, s, t, P from the most significant byte down.
constexpr std::int32_t kEffectMagic = 0x56737450;

struct AEffect {
    std::int32_t magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::int32_t numInputs;
    std::int32_t numOutputs;
    std::int32_t flags;
    std::intptr_t resvd1;
    std::intptr_t resvd2;
    std::int32_t initialDelay;
    std::int32_t realQualities;
    std::int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    std::int32_t uniqueID;
    std::int32_t version;
    AEffectProcessProc processReplacing;
    char future[60];
};

// Hosts read the record by offset, so the layout is pinned for both widths.
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(AEffect, dispatcher) == 4, "record layout");
static_assert(offsetof(AEffect, numPrograms) == 20, "record layout");
static_assert(offsetof(AEffect, flags) == 36, "record layout");
static_assert(offsetof(AEffect, resvd1) == 40, "record layout");
static_assert(offsetof(AEffect, initialDelay) == 48, "record layout");
static_assert(offsetof(AEffect, ioRatio) == 60, "record layout");
static_assert(offsetof(AEffect, object) == 64, "record layout");
static_assert(offsetof(AEffect, uniqueID) == 72, "record layout");
static_assert(offsetof(AEffect, processReplacing) == 80, "record layout");
static_assert(offsetof(AEffect, future) == 84, "record layout");
static_assert(sizeof(AEffect) == 144, "record layout");
#else
static_assert(offsetof(AEffect, dispatcher) == 8, "record layout");
static_assert(offsetof(AEffect, process) == 16, "record layout");
static_assert(offsetof(AEffect, setParameter) == 24, "record layout");
static_assert(offsetof(AEffect, getParameter) == 32, "record layout");
static_assert(offsetof(AEffect, numPrograms) == 40, "record layout");
static_assert(offsetof(AEffect, numParams) == 44, "record layout");
static_assert(offsetof(AEffect, numInputs) == 48, "record layout");
static_assert(offsetof(AEffect, numOutputs) == 52, "record layout");
static_assert(offsetof(AEffect, flags) == 56, "record layout");
static_assert(offsetof(AEffect, resvd1) == 64, "record layout");
static_assert(offsetof(AEffect, resvd2) == 72, "record layout");
static_assert(offsetof(AEffect, initialDelay) == 80, "record layout");
static_assert(offsetof(AEffect, realQualities) == 84, "record layout");
static_assert(offsetof(AEffect, offQualities) == 88, "record layout");
static_assert(offsetof(AEffect, ioRatio) == 92, "record layout");
static_assert(offsetof(AEffect, object) == 96, "record layout");
static_assert(offsetof(AEffect, user) == 104, "record layout");
static_assert(offsetof(AEffect, uniqueID) == 112, "record layout");
static_assert(offsetof(AEffect, version) == 116, "record layout");
static_assert(offsetof(AEffect, processReplacing) == 120, "record layout");
static_assert(offsetof(AEffect, future) == 128, "record layout");
static_assert(sizeof(AEffect) == 192, "record layout");
#endif

// Bits of AEffect::flags.
enum : std::int32_t {
    effFlagsHasEditor = 1,
    effFlagsHasClip = 2,
    effFlagsHasVu = 4,
    effFlagsCanMono = 8,
    effFlagsCanReplacing = 16,
    effFlagsProgramChunks = 32,
    effFlagsIsSynth = 256,
    effFlagsNoSoundInStop = 512,
    effFlagsExtIsAsync = 1024,
    effFlagsExtHasBuffer = 2048,
};
