/*
 * Checks the requests an effect sends to its host and what it makes of the replies. Requester,
 * built on Dav, sends through Host::callback to a Host that records each request and answers with
 * its responder. A table drives the operations one by one; the other tests cover the order of
 * events in automation, the answers without a host, a host that calls back into the effect during
 * a request, and the flag bits, which are kept in the record.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "vst2/Dav.h"
#include "host/Host.h"
#include "host_binding/AudioEffectX.h"
#include "host_binding/Opcodes.h"

namespace {

// Dav, as any effect class could, sending requests to a recording host.
class Requester : public Dav {
public:
    // A null host gives a null callback, which is how the tests get an effect with no host to ask.
    explicit Requester(Host* host) : Dav(host ? &Host::callback : nullptr) {
        // The callback carries no Host of its own, so the record does. This is set after Dav's
        // constructor has run, so a request sent during construction would not find it yet.
        getAeffect()->user = host;
    }
};

// Addresses that only fit 64 bits show that they pass through unchanged.
template <typename T>
T* address(std::uintptr_t low) {
    // With 64-bit pointers address(0x1000) gives 0x123400001000, with 32-bit ones plain 0x1000. No
    // object lives there, so the pointers may be passed on and compared but not read through.
    const std::uintptr_t high = static_cast<std::uintptr_t>(UINTPTR_MAX > 0xFFFFFFFFu ? 0x123400000000ull : 0);
    return reinterpret_cast<T*>(high | low);
}

// One row: the call to make, then the five fields the host must receive, then the host's reply and
// the result the caller must get from it.
struct RequestCase {
    const char* name;
    // Booleans, floats and pointers are all turned into one integer type, so a single comparison
    // serves every row.
    std::function<std::intptr_t(Requester&)> call;
    std::int32_t opcode, index;
    std::intptr_t value;
    void* ptr;
    float opt;
    std::intptr_t reply, result;
};

// Lets pointer results be written into the table as numbers and compared with the host's integer
// reply.
std::intptr_t asInt(const void* p) { return reinterpret_cast<std::intptr_t>(p); }

TEST(HostRequests, EachOperationSendsItsRequestAndShapesTheReply) {
    // The rows that use this array capture it by reference. A capture by value would copy the
    // array, and the pointer sent would then differ from the one in the row.
    char text[64] = "capability";
    auto* task = address<VstOfflineTask>(0x1000);
    auto* files = address<VstAudioFile>(0x2000);
    auto* in = address<VstSpeakerArrangement>(0x3000);
    auto* out = address<VstSpeakerArrangement>(0x4000);
    auto* window = address<VstWindow>(0x5000);
    // As a reply this must come back whole through the operations that return pointers; a cut to
    // 32 bits would lose the upper part.
    const std::intptr_t far = asInt(address<void>(0x6000));
    // The replies are shaped in several ways. Numbers and pointers come back as they are, except
    // that version 0 becomes 1. Yes-or-no answers turn nonzero into 1, as with ioChanged (3 gives
    // 1) and canHostDo (-1 gives 1). The pin queries are inverted: reply 0 means connected. Inputs
    // and outputs share one opcode and differ in value, 0 or 1. Operations without a result return
    // -1 from the lambda, so their reply plays no part. The two update calls return the stored
    // 44100 and 1024, whatever the host replies.
    const RequestCase cases[] = {
        {"getMasterVersion", [](Requester& e) { return e.getMasterVersion(); }, audioMasterVersion, 0, 0, nullptr, 0, 2400, 2400},
        {"getMasterVersion 0", [](Requester& e) { return e.getMasterVersion(); }, audioMasterVersion, 0, 0, nullptr, 0, 0, 1},
        {"getCurrentUniqueId", [](Requester& e) { return e.getCurrentUniqueId(); }, audioMasterCurrentId, 0, 0, nullptr, 0, 77, 77},
        {"masterIdle", [](Requester& e) { e.masterIdle(); return std::intptr_t(-1); }, audioMasterIdle, 0, 0, nullptr, 0, 5, -1},
        {"isInputConnected 2, reply 0", [](Requester& e) { return std::intptr_t(e.isInputConnected(2)); }, audioMasterPinConnected, 2, 0, nullptr, 0, 0, 1},
        {"isInputConnected 2, reply 1", [](Requester& e) { return std::intptr_t(e.isInputConnected(2)); }, audioMasterPinConnected, 2, 0, nullptr, 0, 1, 0},
        {"isOutputConnected 3, reply 1", [](Requester& e) { return std::intptr_t(e.isOutputConnected(3)); }, audioMasterPinConnected, 3, 1, nullptr, 0, 1, 0},
        {"isOutputConnected 3, reply 0", [](Requester& e) { return std::intptr_t(e.isOutputConnected(3)); }, audioMasterPinConnected, 3, 1, nullptr, 0, 0, 1},
        {"wantEvents", [](Requester& e) { e.wantEvents(4); return std::intptr_t(-1); }, audioMasterWantMidi, 0, 4, nullptr, 0, 1, -1},
        {"getTimeInfo", [](Requester& e) { return asInt(e.getTimeInfo(0x0F00)); }, audioMasterGetTime, 0, 0x0F00, nullptr, 0, far, far},
        {"tempoAt", [](Requester& e) { return e.tempoAt(4410); }, audioMasterTempoAt, 0, 4410, nullptr, 0, 1200000, 1200000},
        {"getNumAutomatableParameters", [](Requester& e) { return e.getNumAutomatableParameters(); }, audioMasterGetNumAutomatableParameters, 0, 0, nullptr, 0, 9, 9},
        {"getParameterQuantization", [](Requester& e) { return e.getParameterQuantization(); }, audioMasterGetParameterQuantization, 0, 0, nullptr, 0, 100, 100},
        {"ioChanged", [](Requester& e) { return std::intptr_t(e.ioChanged()); }, audioMasterIOChanged, 0, 0, nullptr, 0, 3, 1},
        {"needIdle", [](Requester& e) { return std::intptr_t(e.needIdle()); }, audioMasterNeedIdle, 0, 0, nullptr, 0, 0, 0},
        {"sizeWindow", [](Requester& e) { return std::intptr_t(e.sizeWindow(400, 300)); }, audioMasterSizeWindow, 400, 300, nullptr, 0, 5, 1},
        {"updateSampleRate ignores the reply", [](Requester& e) { return std::intptr_t(e.updateSampleRate()); }, audioMasterGetSampleRate, 0, 0, nullptr, 0, 48000, 44100},
        {"updateBlockSize ignores the reply", [](Requester& e) { return std::intptr_t(e.updateBlockSize()); }, audioMasterGetBlockSize, 0, 0, nullptr, 0, 64, 1024},
        {"getInputLatency", [](Requester& e) { return e.getInputLatency(); }, audioMasterGetInputLatency, 0, 0, nullptr, 0, 128, 128},
        {"getOutputLatency", [](Requester& e) { return e.getOutputLatency(); }, audioMasterGetOutputLatency, 0, 0, nullptr, 0, 256, 256},
        {"getPreviousPlug", [](Requester& e) { return asInt(e.getPreviousPlug(5)); }, audioMasterGetPreviousPlug, 0, 0, nullptr, 0, far, far},
        {"getNextPlug", [](Requester& e) { return asInt(e.getNextPlug(5)); }, audioMasterGetNextPlug, 0, 0, nullptr, 0, far, far},
        {"willProcessReplacing", [](Requester& e) { return e.willProcessReplacing(); }, audioMasterWillReplaceOrAccumulate, 0, 0, nullptr, 0, 1, 1},
        {"getCurrentProcessLevel", [](Requester& e) { return e.getCurrentProcessLevel(); }, audioMasterGetCurrentProcessLevel, 0, 0, nullptr, 0, 2, 2},
        {"getAutomationState", [](Requester& e) { return e.getAutomationState(); }, audioMasterGetAutomationState, 0, 0, nullptr, 0, 3, 3},
        {"offlineRead", [=](Requester& e) { return std::intptr_t(e.offlineRead(task, 7, true)); }, audioMasterOfflineRead, 1, 7, task, 0, 9, 1},
        {"offlineRead not source", [=](Requester& e) { return std::intptr_t(e.offlineRead(task, 7, false)); }, audioMasterOfflineRead, 0, 7, task, 0, 0, 0},
        {"offlineWrite", [=](Requester& e) { return std::intptr_t(e.offlineWrite(task, 6)); }, audioMasterOfflineWrite, 0, 6, task, 0, 1, 1},
        {"offlineStart", [=](Requester& e) { return std::intptr_t(e.offlineStart(files, 3, 2)); }, audioMasterOfflineStart, 2, 3, files, 0, 1, 1},
        {"offlineGetCurrentPass", [](Requester& e) { return std::intptr_t(e.offlineGetCurrentPass()); }, audioMasterOfflineGetCurrentPass, 0, 0, nullptr, 0, 3, 1},
        {"offlineGetCurrentMetaPass", [](Requester& e) { return std::intptr_t(e.offlineGetCurrentMetaPass()); }, audioMasterOfflineGetCurrentMetaPass, 0, 0, nullptr, 0, 0, 0},
        {"setOutputSamplerate", [](Requester& e) { e.setOutputSamplerate(96000.0f); return std::intptr_t(-1); }, audioMasterSetOutputSampleRate, 0, 0, nullptr, 96000.0f, 1, -1},
        {"getSpeakerArrangement", [=](Requester& e) { return std::intptr_t(e.getSpeakerArrangement(in, out)); }, audioMasterGetSpeakerArrangement, 0, asInt(in), out, 0, 1, 1},
        {"getHostVendorString", [&](Requester& e) { return std::intptr_t(e.getHostVendorString(text)); }, audioMasterGetVendorString, 0, 0, text, 0, 1, 1},
        {"getHostProductString", [&](Requester& e) { return std::intptr_t(e.getHostProductString(text)); }, audioMasterGetProductString, 0, 0, text, 0, 0, 0},
        {"getHostVendorVersion", [](Requester& e) { return e.getHostVendorVersion(); }, audioMasterGetVendorVersion, 0, 0, nullptr, 0, 1100, 1100},
        {"hostVendorSpecific", [&](Requester& e) { return e.hostVendorSpecific(1, 2, text, 0.5f); }, audioMasterVendorSpecific, 1, 2, text, 0.5f, 42, 42},
        {"canHostDo", [&](Requester& e) { return std::intptr_t(e.canHostDo(text)); }, audioMasterCanDo, 0, 0, text, 0, -1, 1},
        {"getHostLanguage", [](Requester& e) { return e.getHostLanguage(); }, audioMasterGetLanguage, 0, 0, nullptr, 0, 1, 1},
        {"openWindow", [=](Requester& e) { return asInt(e.openWindow(window)); }, audioMasterOpenWindow, 0, 0, window, 0, far, far},
        {"closeWindow", [=](Requester& e) { return std::intptr_t(e.closeWindow(window)); }, audioMasterCloseWindow, 0, 0, window, 0, 1, 1},
        {"getDirectory", [](Requester& e) { return asInt(e.getDirectory()); }, audioMasterGetDirectory, 0, 0, nullptr, 0, far, far},
        {"updateDisplay", [](Requester& e) { return std::intptr_t(e.updateDisplay()); }, audioMasterUpdateDisplay, 0, 0, nullptr, 0, 0, 0},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Host and effect are new for each row, so the single request counted below can only come
        // from this row's call.
        Host host;
        Requester effect(&host);
        const std::intptr_t reply = c.reply;
        host.responder = [reply](const HostRequest&) { return reply; };
        EXPECT_EQ(c.call(effect), c.result);
        // An ASSERT, since the first request is read next; when it fails, it leaves the test and
        // the remaining rows do not run.
        ASSERT_EQ(host.requests().size(), 1u);
        const HostRequest& q = host.requests()[0];
        // The host tells its effects apart by this pointer, so it must be the sender's own record.
        EXPECT_EQ(q.effect, effect.getAeffect());
        EXPECT_EQ(q.opcode, c.opcode);
        EXPECT_EQ(q.index, c.index);
        EXPECT_EQ(q.value, c.value);
        EXPECT_EQ(q.ptr, c.ptr);
        EXPECT_EQ(q.opt, c.opt);
    }
}

TEST(HostRequests, AutomationSetsTheParameterBeforeTellingTheHost) {
    Host host;
    Requester effect(&host);
    // No value the test sets, so it would still be here if the host were never called.
    float seen = -1.0f;
    host.responder = [&](const HostRequest&) {
        // Reads the parameter while the request is still running. If the host were told first,
        // this would see the old value instead of 0.25.
        seen = effect.getParameter(0);
        return std::intptr_t(0);
    };
    effect.setParameterAutomated(0, 0.25f);
    ASSERT_EQ(host.requests().size(), 1u);
    const HostRequest& q = host.requests()[0];
    EXPECT_EQ(q.opcode, audioMasterAutomate);
    EXPECT_EQ(q.index, 0);
    EXPECT_EQ(q.value, 0);
    EXPECT_EQ(q.ptr, nullptr);
    EXPECT_EQ(q.opt, 0.25f);
    EXPECT_EQ(seen, 0.25f);
}

// The answers match those for a reply of 0 in the table above: mostly 0, false or null, but
// version 1 and pins connected. The rate and block size come from the effect's own fields, so they
// keep their 44100 and 1024.
TEST(HostRequests, WithoutAHostEveryOperationAnswersItsDefault) {
    Requester e(nullptr);
    char text[8] = "x";
    EXPECT_EQ(e.getMasterVersion(), 1);
    EXPECT_EQ(e.getCurrentUniqueId(), 0);
    EXPECT_TRUE(e.isInputConnected(0));
    EXPECT_TRUE(e.isOutputConnected(7));
    EXPECT_EQ(e.getTimeInfo(0), nullptr);
    EXPECT_EQ(e.tempoAt(0), 0);
    EXPECT_EQ(e.getNumAutomatableParameters(), 0);
    EXPECT_EQ(e.getParameterQuantization(), 0);
    EXPECT_FALSE(e.ioChanged());
    EXPECT_FALSE(e.needIdle());
    EXPECT_FALSE(e.sizeWindow(1, 1));
    EXPECT_EQ(e.updateSampleRate(), 44100.0f);
    EXPECT_EQ(e.updateBlockSize(), 1024);
    EXPECT_EQ(e.getInputLatency(), 0);
    EXPECT_EQ(e.getOutputLatency(), 0);
    EXPECT_EQ(e.getPreviousPlug(0), nullptr);
    EXPECT_EQ(e.getNextPlug(0), nullptr);
    EXPECT_EQ(e.willProcessReplacing(), 0);
    EXPECT_EQ(e.getCurrentProcessLevel(), 0);
    EXPECT_EQ(e.getAutomationState(), 0);
    EXPECT_FALSE(e.offlineRead(nullptr, 0, true));
    EXPECT_FALSE(e.offlineWrite(nullptr, 0));
    EXPECT_FALSE(e.offlineStart(nullptr, 0, 0));
    EXPECT_EQ(e.offlineGetCurrentPass(), 0);
    EXPECT_EQ(e.offlineGetCurrentMetaPass(), 0);
    EXPECT_FALSE(e.getSpeakerArrangement(nullptr, nullptr));
    EXPECT_FALSE(e.getHostVendorString(text));
    EXPECT_FALSE(e.getHostProductString(text));
    EXPECT_EQ(e.getHostVendorVersion(), 0);
    EXPECT_EQ(e.hostVendorSpecific(1, 2, nullptr, 3.0f), 0);
    EXPECT_FALSE(e.canHostDo(text));
    EXPECT_EQ(e.getHostLanguage(), 0);
    EXPECT_EQ(e.openWindow(nullptr), nullptr);
    EXPECT_FALSE(e.closeWindow(nullptr));
    EXPECT_EQ(e.getDirectory(), nullptr);
    EXPECT_FALSE(e.updateDisplay());
    // These return nothing, so the check is that they come back at all with no callback to call.
    e.masterIdle();
    e.wantEvents(1);
    e.setOutputSamplerate(48000.0f);
    e.setParameterAutomated(1, 0.5f);
    // The parameter is stored even though there is nobody to tell about it.
    EXPECT_EQ(e.getParameter(1), 0.5f);
    // The vendor and product queries were given this buffer and must leave it untouched when no
    // host fills it.
    EXPECT_STREQ(text, "x");
}

TEST(HostRequests, AHostAnsweringBySettingTheRateIsSeenAtOnce) {
    Host host;
    Requester effect(&host);
    // The host answers by calling back into the effect before its own reply returns. The rate
    // travels in opt, the block size in value.
    host.responder = [&](const HostRequest& q) -> std::intptr_t {
        if (q.opcode == audioMasterGetSampleRate) {
            AEffect* record = effect.getAeffect();
            record->dispatcher(record, effSetSampleRate, 0, 0, nullptr, 96000.0f);
        }
        if (q.opcode == audioMasterGetBlockSize) {
            AEffect* record = effect.getAeffect();
            record->dispatcher(record, effSetBlockSize, 0, 128, nullptr, 0.0f);
        }
        return 0;
    };
    // The reply itself is 0, so 96000 can only come from the field the nested dispatcher call has
    // just set. The update must therefore read the field after the request, not before it.
    EXPECT_EQ(effect.updateSampleRate(), 96000.0f);
    EXPECT_EQ(effect.updateBlockSize(), 128);
}

struct FlagCase {
    const char* name;
    std::function<void(AudioEffectX&)> change;
    // The whole flags word expected after the step, not just the bit that changed.
    std::int32_t flags;
};

TEST(HostRequests, FlagOperationsSetAndClearOnlyTheirOwnBit) {
    Requester effect(nullptr);
    Host host;  // flags never talk to the host
    // The steps build on each other, so their order matters. From 24, the mono and replacing bits,
    // they go to 280, 792, 536, 1560, 3608, 3096, 2072 and back to 24. Bits are cleared in another
    // order than they were set, while others stay on, so an operation that overwrote its
    // neighbours would show.
    const FlagCase steps[] = {
        {"isSynth", [](AudioEffectX& e) { e.isSynth(true); }, 24 | 256},
        {"noTail", [](AudioEffectX& e) { e.noTail(true); }, 24 | 256 | 512},
        {"isSynth off", [](AudioEffectX& e) { e.isSynth(false); }, 24 | 512},
        {"wantAsyncOperation", [](AudioEffectX& e) { e.wantAsyncOperation(true); }, 24 | 512 | 1024},
        {"hasExternalBuffer", [](AudioEffectX& e) { e.hasExternalBuffer(true); }, 24 | 512 | 1024 | 2048},
        {"noTail off", [](AudioEffectX& e) { e.noTail(false); }, 24 | 1024 | 2048},
        {"wantAsyncOperation off", [](AudioEffectX& e) { e.wantAsyncOperation(false); }, 24 | 2048},
        {"hasExternalBuffer off", [](AudioEffectX& e) { e.hasExternalBuffer(false); }, 24},
    };
    for (const FlagCase& step : steps) {
        step.change(effect);
        // The check does not stop the loop, but a wrong bit stays in the record and can make later
        // steps fail too; the first name reported is the one to look at.
        EXPECT_EQ(effect.getAeffect()->flags, step.flags) << step.name;
    }
    EXPECT_TRUE(host.requests().empty());
}

}  // namespace
