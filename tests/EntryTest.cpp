/*
 * Checks what a host gets from a plug-in module's entry point and how the record it returns
 * behaves. The first tests go through the built module: instantiating sends one version request to
 * the recording host, and the answer decides whether a record comes back. The export test then
 * compares the modules' symbols, as nm lists them, with the two expected names. The record tests
 * leave the module out and call the dispatcher pointer of a locally built effect, which shows that
 * close is handled around the class's own dispatcher while other requests reach it unchanged.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "host_binding/AudioEffectX.h"
#include "host_binding/Opcodes.h"
#include "support/PluginFixture.h"

namespace {

using EntryTest = PluginTest;

TEST_F(EntryTest, RecordHoldsTheEffectsValuesRightAfterMain) {
    auto plugin = instantiate();
    const AEffect* r = plugin->effect();
    EXPECT_EQ(r->magic, 0x56737450);
    EXPECT_NE(r->dispatcher, nullptr);
    EXPECT_NE(r->process, nullptr);
    EXPECT_NE(r->setParameter, nullptr);
    EXPECT_NE(r->getParameter, nullptr);
    EXPECT_NE(r->processReplacing, nullptr);
    EXPECT_EQ(r->numPrograms, 1);
    EXPECT_EQ(r->numParams, 2);
    EXPECT_EQ(r->numInputs, 2);
    EXPECT_EQ(r->numOutputs, 2);
    EXPECT_EQ(r->flags, effFlagsCanMono | effFlagsCanReplacing);
    EXPECT_EQ(r->resvd1, 0);
    EXPECT_EQ(r->resvd2, 0);
    EXPECT_EQ(r->initialDelay, 0);
    EXPECT_EQ(r->realQualities, 0);
    EXPECT_EQ(r->offQualities, 0);
    EXPECT_EQ(r->ioRatio, 1.0f);
    EXPECT_EQ(r->uniqueID, 0x33747A57);
    EXPECT_EQ(r->version, 1);
    // Pins the byte order in memory: 0x33747A57 stored little-endian is 57 7A 74 33, which reads
    // W, z, t, 3.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r->uniqueID), 4), "Wzt3");
    const std::array<char, 60> zeros{};
    EXPECT_EQ(std::memcmp(r->future, zeros.data(), zeros.size()), 0);

    // The record lives inside the object it names.
    auto* object = static_cast<AudioEffect*>(r->object);
    EXPECT_EQ(object->getAeffect(), r);
    EXPECT_EQ(object->getSampleRate(), 44100.0f);
    EXPECT_EQ(object->getBlockSize(), 1024);
}

TEST_F(EntryTest, MainAsksForTheHostVersionFirstAndOnlyOnce) {
    auto plugin = instantiate();
    ASSERT_EQ(host.requests().size(), 1u);
    const HostRequest& q = host.requests()[0];
    // The version is asked for before there is a record to name, so the effect is null.
    EXPECT_EQ(q.effect, nullptr);
    EXPECT_EQ(q.opcode, audioMasterVersion);
    EXPECT_EQ(q.index, 0);
    EXPECT_EQ(q.value, 0);
    EXPECT_EQ(q.ptr, nullptr);
    EXPECT_EQ(q.opt, 0.0f);
}

TEST_F(EntryTest, HostAnsweringVersionZeroGetsNoInstance) {
    host.responder = [](const HostRequest&) -> std::intptr_t { return 0; };
    EXPECT_EQ(host.instantiate(builtModule().entry()), nullptr);
    EXPECT_EQ(host.requests().size(), 1u);
}

TEST_F(EntryTest, MainWithoutCallbackReturnsNull) {
    EXPECT_EQ(builtModule().entry()(nullptr), nullptr);
}

TEST_F(EntryTest, TwoCallsGiveTwoIndependentInstances) {
    auto a = instantiate();
    auto b = instantiate();
    EXPECT_NE(a->effect(), b->effect());
    EXPECT_NE(a->effect()->object, b->effect()->object);
    // Set on one instance only: were the parameters shared between instances, b would read 0.75
    // too instead of 0.
    a->setParameter(0, 0.75f);
    EXPECT_EQ(a->getParameter(0), 0.75f);
    EXPECT_EQ(b->getParameter(0), 0.0f);
}

TEST_F(EntryTest, CloseAnswersOne) {
    auto plugin = instantiate();
    EXPECT_EQ(plugin->close(), 1);
}

// The names a module exports, as the toolchain's nm lists them.
std::set<std::string> exportedNames(const std::string& path) {
    std::set<std::string> names;
    FILE* pipe = popen((std::string(DAV_NM) + " -D --defined-only '" + path + "'").c_str(), "r");
    if (!pipe) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        // The name is the last word, so "0000000000001139 T main" gives "main". Without a space
        // rfind returns npos, and npos + 1 wraps to 0, which keeps the whole line.
        names.insert(text.substr(text.rfind(' ') + 1));
    }
    // The marker makes the comparison with the expected names fail even when nm printed the right
    // ones before it failed.
    if (pclose(pipe) != 0) names.insert("(nm failed)");
    return names;
}

TEST(ExportTest, ModulesExportOnlyTheirTwoEntryNames) {
    for (const char* path : {DAV_MODULE_PATH, THROWING_EFFECT_MODULE_PATH, NO_EFFECT_MODULE_PATH})
        EXPECT_EQ(exportedNames(path), (std::set<std::string>{"main", "VSTPluginMain"})) << path;
    EXPECT_EQ(builtModule().symbol("VSTPluginMain"), builtModule().symbol("main"));
}

TEST(EffectFactoryTest, AnEffectThatThrowsOrGivesNoneMeansNoInstance) {
    for (const char* path : {THROWING_EFFECT_MODULE_PATH, NO_EFFECT_MODULE_PATH}) {
        std::string error;
        auto module = PluginModule::load(path, error);
        ASSERT_NE(module, nullptr) << error;
        // A new host for each module, so that the count of one request below belongs to this
        // module alone.
        Host host;
        EXPECT_EQ(host.instantiate(module->entry()), nullptr) << path;
        ASSERT_EQ(host.requests().size(), 1u) << path;
        EXPECT_EQ(host.requests()[0].opcode, audioMasterVersion) << path;
    }
}

// An effect that shows what the record functions do with any effect class.
class ProbeEffect : public AudioEffectX {
public:
    explicit ProbeEffect(bool* destroyed) : AudioEffectX(nullptr, 1, 1), destroyed_(destroyed) {}
    ~ProbeEffect() override { *destroyed_ = true; }
    void process(float**, float**, std::int32_t) override {}
    std::intptr_t dispatcher(std::int32_t opcode, std::int32_t index, std::intptr_t value,
                             void* ptr, float opt) override {
        last = {opcode, index, value, ptr, opt};
        // Close answers 0 here so that the 1 a caller sees must come from the record function.
        // Other requests mix value and index, so a lost or changed argument also shows in the
        // result.
        return opcode == effClose ? 0 : value ^ index;
    }
    struct Call {
        std::int32_t opcode, index;
        std::intptr_t value;
        void* ptr;
        float opt;
    } last{};

private:
    bool* destroyed_;
};

TEST(RecordFunctionTest, CloseDeletesTheObjectAndAnswersOne) {
    bool destroyed = false;
    // On the heap, because close deletes the object; the test must not delete it again.
    auto* probe = new ProbeEffect(&destroyed);
    AEffect* record = probe->getAeffect();
    EXPECT_EQ(record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f), 1);
    EXPECT_TRUE(destroyed);
}

TEST(RecordFunctionTest, OtherRequestsPassThroughUnchanged) {
    // Declared before the probe, so it outlives it: the probe's destructor writes through this
    // pointer.
    bool destroyed = false;
    ProbeEffect probe(&destroyed);
    AEffect* record = probe.getAeffect();
    int marker = 0;
    // Wider than 32 bits where pointers are 64-bit, so a cut to 32 bits would show. With index 5
    // the expected answer is 0x123456789AB ^ 5 = 0x123456789AE.
    const std::intptr_t wide = static_cast<std::intptr_t>(sizeof(void*) == 8 ? 0x123456789AB : 0x1234567);
    const std::int32_t opcodes[] = {-1, 0, 59, 100, 0x7FFFFFFF};
    for (std::int32_t opcode : opcodes) {
        EXPECT_EQ(record->dispatcher(record, opcode, 5, wide, &marker, 0.5f), wide ^ 5);
        EXPECT_EQ(probe.last.opcode, opcode);
        EXPECT_EQ(probe.last.index, 5);
        EXPECT_EQ(probe.last.value, wide);
        EXPECT_EQ(probe.last.ptr, &marker);
        EXPECT_EQ(probe.last.opt, 0.5f);
    }
    EXPECT_FALSE(destroyed);
}

TEST(RecordFunctionTest, SetupOperationsTouchOnlyTheirOwnField) {
    bool destroyed = false;
    ProbeEffect probe(&destroyed);
    AEffect* record = probe.getAeffect();
    probe.canMono(true);
    probe.canProcessReplacing(true);
    // 24 is 8 for mono plus 16 for replacing; clearing mono leaves 16, and the VU bit, 4, then
    // makes 20.
    EXPECT_EQ(record->flags, 24);
    probe.canMono(false);
    EXPECT_EQ(record->flags, 16);
    probe.hasVu(true);
    EXPECT_EQ(record->flags, 20);

    AEffect before;
    // A byte copy carries the padding along, so the memcmp below can compare whole records once
    // the one expected change is made in the copy.
    std::memcpy(&before, record, sizeof before);
    probe.setNumInputs(1);
    EXPECT_EQ(record->numInputs, 1);
    before.numInputs = 1;
    EXPECT_EQ(std::memcmp(&before, record, sizeof before), 0);
}

}  // namespace
