#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "host_binding/AEffEditor.h"
#include "host_binding/AudioEffectX.h"
#include "host_binding/Opcodes.h"
#include "support/PluginFixture.h"
#include "support/Signals.h"

namespace {

using Dispatcher = PluginTest;

struct AnswerCase {
    std::int32_t opcode, index;
    std::intptr_t value;
    float opt;
    std::intptr_t answer;
};

// Requests that change no state: every answer, with a marked buffer behind
// ptr that must come back untouched.
TEST_F(Dispatcher, AnswersOfRequestsThatChangeNothing) {
    const AnswerCase cases[] = {
        {effOpen, 0, 0, 0, 0},
        {effGetProgram, 0, 0, 0, 0},
        {effGetVu, 0, 0, 0, 0},
        {effMainsChanged, 0, 0, 0, 0},
        {effMainsChanged, 0, 1, 0, 0},
        {effEditGetRect, 0, 0, 0, 0},
        {effEditOpen, 0, 0, 0, 0},
        {effEditClose, 0, 0, 0, 0},
        {effEditDraw, 0, 0, 0, 0},
        {effEditMouse, 0, 0, 0, 0},
        {effEditKey, 0, 0, 0, 0},
        {effEditIdle, 0, 0, 0, 0},
        {effEditTop, 0, 0, 0, 0},
        {effEditSleep, 0, 0, 0, 0},
        {effIdentify, 0, 0, 0, 0x4E764566},
        {effIdentify, 7, -3, 2.5f, 0x4E764566},
        {effGetChunk, 0, 0, 0, 0},
        {effGetChunk, 1, 0, 0, 0},
        {effSetChunk, 1, 16, 0, 0},
        {effProcessEvents, 0, 0, 0, 0},
        {effCanBeAutomated, 0, 0, 0, 1},
        {effCanBeAutomated, 1, 0, 0, 1},
        {effCanBeAutomated, 99, 0, 0, 1},
        {effString2Parameter, 0, 0, 0, 0},
        {effGetNumProgramCategories, 0, 0, 0, 1},
        {effGetProgramNameIndexed, 0, 0, 0, 0},
        {effCopyProgram, 0, 0, 0, 0},
        {effConnectInput, 0, 0, 0, 1},
        {effConnectInput, 1, 1, 0, 1},
        {effConnectOutput, 0, 0, 0, 1},
        {effConnectOutput, 1, 1, 0, 1},
        {effGetInputProperties, 0, 0, 0, 0},
        {effGetOutputProperties, 0, 0, 0, 0},
        {effGetPlugCategory, 0, 0, 0, 0},
        {effGetCurrentPosition, 0, 0, 0, 0},
        {effGetDestinationBuffer, 0, 0, 0, 0},
        {effOfflineNotify, 1, 2, 0, 0},
        {effOfflinePrepare, 0, 2, 0, 0},
        {effOfflineRun, 0, 2, 0, 0},
        {effProcessVarIo, 0, 0, 0, 0},
        {effSetSpeakerArrangement, 0, 0, 0, 0},
        {effSetBypass, 0, 1, 0, 0},
        {effGetEffectName, 0, 0, 0, 0},
        {effGetErrorText, 0, 0, 0, 0},
        {effGetVendorString, 0, 0, 0, 0},
        {effGetProductString, 0, 0, 0, 0},
        {effGetVendorVersion, 0, 0, 0, 0},
        {effVendorSpecific, 1, 2, 3.0f, 0},
        {effCanDo, 0, 0, 0, 0},
        {effGetTailSize, 0, 0, 0, 0},
        {effIdle, 0, 0, 0, 0},
        {effGetIcon, 0, 0, 0, 0},
        {effSetViewPosition, 10, 20, 0, 0},
        {effGetParameterProperties, 0, 0, 0, 0},
        {effKeysRequired, 0, 0, 0, 1},
        {effGetVstVersion, 0, 0, 0, 2},
    };
    auto plugin = instantiate();
    for (const AnswerCase& c : cases) {
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        if (c.opcode == effCanDo) std::strcpy(buffer, "receiveVstEvents");
        char before[64];
        std::memcpy(before, buffer, sizeof buffer);
        EXPECT_EQ(plugin->dispatch(c.opcode, c.index, c.value, buffer, c.opt), c.answer)
            << "opcode " << c.opcode;
        EXPECT_EQ(std::memcmp(before, buffer, sizeof buffer), 0) << "opcode " << c.opcode;
    }
}

TEST_F(Dispatcher, OpcodesOutsideTheTableAnswerZero) {
    auto plugin = instantiate();
    const std::set<std::int32_t> known = [] {
        std::set<std::int32_t> s;
        for (std::int32_t op = 0; op <= 58; ++op) s.insert(op);
        return s;
    }();
    for (std::int32_t opcode = -100; opcode <= 300; ++opcode) {
        if (known.count(opcode)) continue;
        char buffer[16] = "untouched";
        EXPECT_EQ(plugin->dispatch(opcode, 1, 1, buffer, 1.0f), 0) << opcode;
        EXPECT_STREQ(buffer, "untouched");
    }
    EXPECT_EQ(plugin->getParameter(0), 0.0f);
    EXPECT_EQ(plugin->dispatch(effGetProgram), 0);
}

TEST_F(Dispatcher, ProgramSelectionIsBoundedAboveOnly) {
    auto plugin = instantiate();
    const std::intptr_t requests[][2] = {{0, 0}, {1, 0}, {-1, -1}, {5, -1}, {0, 0}, {-100, -100}};
    for (const auto& r : requests) {
        EXPECT_EQ(plugin->dispatch(effSetProgram, 0, r[0]), 0);
        EXPECT_EQ(plugin->dispatch(effGetProgram), r[1]) << "after selecting " << r[0];
    }
}

// `value` with the given upper and lower 32 bits. A 32-bit platform has no
// upper half, and there the low half alone arrives.
std::intptr_t junkAbove(std::uint32_t upper, std::uint32_t lower) {
    return static_cast<std::intptr_t>(static_cast<std::uint64_t>(upper) << 32 | lower);
}

TEST_F(Dispatcher, ProgramSelectionReadsTheLowHalfOfValue) {
    auto plugin = instantiate();
    const struct {
        std::intptr_t value;
        std::intptr_t program;
    } requests[] = {
        {junkAbove(0xFFFFFFFF, 5), 0},           {junkAbove(0xFFFFFFFF, 0x7FFFFFFF), 0},
        {junkAbove(0, 0x80000000), INT32_MIN},   {junkAbove(0x1234, 0), 0},
        {junkAbove(0xFFFFFFFF, 0xFFFFFFFF), -1}, {junkAbove(0x1, 1), -1},
    };
    for (const auto& r : requests) {
        EXPECT_EQ(plugin->dispatch(effSetProgram, 0, r.value), 0);
        EXPECT_EQ(plugin->dispatch(effGetProgram), r.program) << std::hex << r.value;
    }
}

TEST_F(Dispatcher, SampleRateAndBlockSizeRequestsReachTheBase) {
    auto plugin = instantiate();
    auto* object = static_cast<AudioEffect*>(plugin->effect()->object);
    EXPECT_EQ(plugin->dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f), 0);
    EXPECT_EQ(object->getSampleRate(), 48000.0f);
    EXPECT_EQ(plugin->dispatch(effSetBlockSize, 0, 333), 0);
    EXPECT_EQ(object->getBlockSize(), 333);
    EXPECT_EQ(plugin->dispatch(effSetBlockSizeAndSampleRate, 0, 256, nullptr, 96000.0f), 1);
    EXPECT_EQ(object->getBlockSize(), 256);
    EXPECT_EQ(object->getSampleRate(), 96000.0f);
}

TEST_F(Dispatcher, SwitchingOffAndOnKeepsTheSignalState) {
    const StereoBuffer in = musicLike(600);
    StereoBuffer plain(600), switched(600);
    auto a = instantiate(), b = instantiate();
    for (auto* p : {a.get(), b.get()}) p->setParameter(1, 1.0f);
    inFreshThread([&] {
        StereoBuffer input = in;
        a->processReplacing(input.channels(), plain.channels(), 300);
        a->processReplacing(input.channels(300), plain.channels(300), 300);
    });
    inFreshThread([&] {
        StereoBuffer input = in;
        b->processReplacing(input.channels(), switched.channels(), 300);
        EXPECT_EQ(b->dispatch(effMainsChanged, 0, 0), 0);
        EXPECT_EQ(b->dispatch(effMainsChanged, 0, 1), 0);
        b->processReplacing(input.channels(300), switched.channels(300), 300);
    });
    EXPECT_EQ(std::memcmp(plain.left.data(), switched.left.data(), 600 * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(plain.right.data(), switched.right.data(), 600 * sizeof(float)), 0);
}

// An effect with an editor and a VU meter, to show the base's routing of
// requests that Dav leaves at their defaults.
class Editor : public AEffEditor {
public:
    std::int32_t getRect(ERect** rect) override {
        *rect = reinterpret_cast<ERect*>(this);
        return 7;
    }
    void update() override { ++updates; }
    void close() override { ++closes; }
    void* window() const { return systemWindow; }
    int updates = 0, closes = 0;
};

class Metered : public AudioEffectX {
public:
    Metered() : AudioEffectX(nullptr, 1, 1) { editor = theEditor = new Editor; }
    void process(float**, float**, std::int32_t) override {}
    float getVu() override { return vu; }
    bool keysRequired() override { return true; }
    float vu = 0.0f;
    Editor* theEditor;
};

TEST(DispatcherRouting, EditorRequestsReachAnAttachedEditor) {
    Metered effect;
    ERect* rect = nullptr;
    EXPECT_EQ(effect.dispatcher(effEditGetRect, 0, 0, &rect, 0), 7);
    EXPECT_EQ(rect, reinterpret_cast<ERect*>(effect.theEditor));
    int window = 0;
    EXPECT_EQ(effect.dispatcher(effEditOpen, 0, 0, &window, 0), 0);
    EXPECT_EQ(effect.theEditor->window(), &window);
    effect.dispatcher(effEditIdle, 0, 0, nullptr, 0);
    EXPECT_EQ(effect.theEditor->updates, 0);
    effect.theEditor->postUpdate();
    effect.dispatcher(effEditIdle, 0, 0, nullptr, 0);
    effect.dispatcher(effEditIdle, 0, 0, nullptr, 0);
    EXPECT_EQ(effect.theEditor->updates, 1);
    effect.dispatcher(effEditClose, 0, 0, nullptr, 0);
    EXPECT_EQ(effect.theEditor->closes, 1);
}

TEST(DispatcherRouting, VuIsScaledAndTruncatedAndKeysAreInverted) {
    Metered effect;
    const float levels[][2] = {{0.5f, 16383}, {1.0f, 32767}, {-0.25f, -8191}, {0.00001f, 0}};
    for (const auto& l : levels) {
        effect.vu = l[0];
        EXPECT_EQ(effect.dispatcher(effGetVu, 0, 0, nullptr, 0), static_cast<std::intptr_t>(l[1]));
    }
    EXPECT_EQ(effect.dispatcher(effKeysRequired, 0, 0, nullptr, 0), 0);
    effect.isSynth(true);
    EXPECT_EQ(effect.dispatcher(effGetPlugCategory, 0, 0, nullptr, 0), kPlugCategSynth);
}

// What the extended requests hand to the operations they reach.
class Arranged : public AudioEffectX {
public:
    Arranged() : AudioEffectX(nullptr, 1, 1) {}
    void process(float**, float**, std::int32_t) override {}
    bool setSpeakerArrangement(VstSpeakerArrangement* in, VstSpeakerArrangement* out) override {
        input = in, output = out;
        return true;
    }
    std::intptr_t vendorSpecific(std::int32_t a, std::intptr_t b, void* p, float f) override {
        return a == 3 && p == this && f == 0.5f ? b : -1;
    }
    VstSpeakerArrangement* input = nullptr;
    VstSpeakerArrangement* output = nullptr;
};

TEST(DispatcherRouting, AddressesInValuePassThroughWhole) {
    Arranged effect;
    const std::intptr_t high = static_cast<std::intptr_t>(UINTPTR_MAX > 0xFFFFFFFFu ? 0x5678000012340ll : 0x12340);
    int out = 0;
    EXPECT_EQ(effect.dispatcher(effSetSpeakerArrangement, 0, high, &out, 0), 1);
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(effect.input), high);
    EXPECT_EQ(static_cast<void*>(effect.output), static_cast<void*>(&out));
    EXPECT_EQ(effect.dispatcher(effVendorSpecific, 3, high, &effect, 0.5f), high);
}

// Records the number or truth value each request hands on from `value`.
class ValueRecorder : public AudioEffectX {
public:
    ValueRecorder() : AudioEffectX(nullptr, 3, 1) {}
    void process(float**, float**, std::int32_t) override {}
    void setProgram(std::int32_t program) override { seen = program; }
    void setBlockSize(std::int32_t frames) override { seen = frames; }
    void suspend() override { seen = 0; }
    void resume() override { seen = 1; }
    std::int32_t setChunk(void*, std::int32_t size, bool) override { return seen = size, 0; }
    bool getProgramNameIndexed(std::int32_t category, std::int32_t, char*) override {
        return seen = category, false;
    }
    void inputConnected(std::int32_t, bool state) override { seen = state; }
    void outputConnected(std::int32_t, bool state) override { seen = state; }
    bool offlineNotify(VstAudioFile*, std::int32_t count, bool) override { return seen = count, false; }
    bool offlinePrepare(VstOfflineTask*, std::int32_t count) override { return seen = count, false; }
    bool offlineRun(VstOfflineTask*, std::int32_t count) override { return seen = count, false; }
    void setBlockSizeAndSampleRate(std::int32_t frames, float) override { seen = frames; }
    bool setBypass(bool state) override { return seen = state, false; }
    bool setViewPosition(std::int32_t, std::int32_t y) override { return seen = y, false; }
    static constexpr std::int64_t kNotCalled = INT64_MIN;
    std::int64_t seen = kNotCalled;
};

TEST(DispatcherRouting, NumbersInValueAreItsLow32BitsSigned) {
    constexpr std::int64_t kNone = ValueRecorder::kNotCalled;
    const struct {
        std::int32_t opcode;
        std::uint32_t upper, lower;
        std::int64_t seen;
    } cases[] = {
        {effSetProgram, 0xFFFFFFFF, 2, 2},
        {effSetProgram, 0xFFFFFFFF, 5, kNone},  // 3 programs: 5 is out of range
        {effSetProgram, 0xFFFFFFFF, 0x7FFFFFFF, kNone},
        {effSetProgram, 0, 0x80000000, INT32_MIN},
        {effSetProgram, 0xDEADBEEF, 0xFFFFFFFF, -1},
        {effMainsChanged, 1, 0, 0},
        {effMainsChanged, 0xDEADBEEF, 0, 0},
        {effMainsChanged, 0xDEADBEEF, 1, 1},
        {effSetBlockSize, 0xDEADBEEF, 256, 256},
        {effSetChunk, 0xDEADBEEF, 100, 100},
        {effGetProgramNameIndexed, 0xDEADBEEF, 0xFFFFFFFE, -2},
        {effConnectInput, 1, 0, 0},
        {effConnectInput, 0xDEADBEEF, 2, 1},
        {effConnectOutput, 1, 0, 0},
        {effConnectOutput, 0xDEADBEEF, 0x80000000, 1},
        {effOfflineNotify, 0xDEADBEEF, 7, 7},
        {effOfflinePrepare, 0xDEADBEEF, 8, 8},
        {effOfflineRun, 0xDEADBEEF, 9, 9},
        {effSetBlockSizeAndSampleRate, 0xDEADBEEF, 512, 512},
        {effSetBypass, 1, 0, 0},
        {effSetBypass, 0xDEADBEEF, 1, 1},
        {effSetViewPosition, 0xDEADBEEF, 0xFFFFFF9C, -100},
    };
    for (const auto& c : cases) {
        ValueRecorder effect;
        effect.dispatcher(c.opcode, 0, junkAbove(c.upper, c.lower), nullptr, 0.0f);
        EXPECT_EQ(effect.seen, c.seen) << "opcode " << c.opcode << " value " << std::hex << c.upper
                                       << ":" << c.lower;
    }
}

TEST(DispatcherRouting, DefaultEditorHasNoRectangle) {
    class WithEditor : public AudioEffectX {
    public:
        WithEditor() : AudioEffectX(nullptr, 1, 1) { editor = new AEffEditor; }
        void process(float**, float**, std::int32_t) override {}
    } effect;
    int marker = 0;
    ERect* rect = reinterpret_cast<ERect*>(&marker);
    EXPECT_EQ(effect.dispatcher(effEditGetRect, 0, 0, &rect, 0), 0);
    EXPECT_EQ(rect, nullptr);
}

}  // namespace
