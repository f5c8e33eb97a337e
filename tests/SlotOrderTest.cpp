// The order of the virtual operations is part of the binary interface an
// effect class is built against. Under the Itanium C++ ABI (GCC and clang on
// Linux, MinGW on Windows) a pointer to a virtual member holds 1 plus the
// operation's byte offset in the virtual table, which shows each slot. The
// ARM variant (AArch64 too) keeps the plain offset and marks a virtual
// member in the lowest bit of the adjustment instead.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "host_binding/AudioEffectX.h"

namespace {

// The virtual-table slot of a pointer to a virtual member function.
template <typename MemberPointer>
std::ptrdiff_t slotOf(MemberPointer member) {
    static_assert(sizeof member == 2 * sizeof(std::ptrdiff_t), "Itanium member pointer");
    std::ptrdiff_t raw[2];
    std::memcpy(raw, &member, sizeof raw);
#if defined(__arm__) || defined(__aarch64__)
    if ((raw[1] & 1) == 0) return -1;  // not a virtual member
    return raw[0] / static_cast<std::ptrdiff_t>(sizeof(void*));
#else
    return (raw[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
#endif
}

#define SLOT(op) slotOf(&AudioEffectX::op)

TEST(SlotOrder, VirtualOperationsStandInTheirPublishedOrder) {
    // Slots 0 and 1 hold the two destructor entries.
    const std::vector<std::ptrdiff_t> slots = {
        SLOT(setParameter), SLOT(getParameter), SLOT(setParameterAutomated), SLOT(process),
        SLOT(processReplacing), SLOT(dispatcher), SLOT(open), SLOT(close), SLOT(getProgram),
        SLOT(setProgram), SLOT(setProgramName), SLOT(getProgramName), SLOT(getParameterLabel),
        SLOT(getParameterDisplay), SLOT(getParameterName), SLOT(getVu), SLOT(getChunk),
        SLOT(setChunk), SLOT(setSampleRate), SLOT(setBlockSize), SLOT(suspend), SLOT(resume),
        SLOT(setUniqueID), SLOT(setNumInputs), SLOT(setNumOutputs), SLOT(hasVu), SLOT(hasClip),
        SLOT(canMono), SLOT(canProcessReplacing), SLOT(programsAreChunks),
        SLOT(setRealtimeQualities), SLOT(setOfflineQualities), SLOT(setInitialDelay),
        SLOT(getSampleRate), SLOT(getBlockSize), SLOT(getMasterVersion), SLOT(getCurrentUniqueId),
        SLOT(masterIdle), SLOT(isInputConnected), SLOT(isOutputConnected), SLOT(dB2string),
        SLOT(Hz2string), SLOT(ms2string), SLOT(float2string), SLOT(long2string),
        // AudioEffectX's own, after the 46 of AudioEffect
        SLOT(wantEvents), SLOT(getTimeInfo), SLOT(tempoAt), SLOT(processEvents),
        SLOT(getNumAutomatableParameters), SLOT(getParameterQuantization),
        SLOT(canParameterBeAutomated), SLOT(string2parameter), SLOT(getChannelParameter),
        SLOT(getNumCategories), SLOT(getProgramNameIndexed), SLOT(copyProgram), SLOT(ioChanged),
        SLOT(needIdle), SLOT(sizeWindow), SLOT(updateSampleRate), SLOT(updateBlockSize),
        SLOT(getInputLatency), SLOT(getOutputLatency), SLOT(getPreviousPlug), SLOT(getNextPlug),
        SLOT(inputConnected), SLOT(outputConnected), SLOT(getInputProperties),
        SLOT(getOutputProperties), SLOT(getPlugCategory), SLOT(willProcessReplacing),
        SLOT(getCurrentProcessLevel), SLOT(getAutomationState), SLOT(wantAsyncOperation),
        SLOT(hasExternalBuffer), SLOT(reportCurrentPosition), SLOT(reportDestinationBuffer),
        SLOT(offlineRead), SLOT(offlineWrite), SLOT(offlineStart), SLOT(offlineGetCurrentPass),
        SLOT(offlineGetCurrentMetaPass), SLOT(offlineNotify), SLOT(offlinePrepare),
        SLOT(offlineRun), SLOT(offlineGetNumPasses), SLOT(offlineGetNumMetaPasses),
        SLOT(setOutputSamplerate), SLOT(getSpeakerArrangement), SLOT(getHostVendorString),
        SLOT(getHostProductString), SLOT(getHostVendorVersion), SLOT(hostVendorSpecific),
        SLOT(canHostDo), SLOT(isSynth), SLOT(noTail), SLOT(getHostLanguage), SLOT(openWindow),
        SLOT(closeWindow), SLOT(getDirectory), SLOT(updateDisplay), SLOT(processVariableIo),
        SLOT(setSpeakerArrangement), SLOT(setBlockSizeAndSampleRate), SLOT(setBypass),
        SLOT(getEffectName), SLOT(getErrorText), SLOT(getVendorString), SLOT(getProductString),
        SLOT(getVendorVersion), SLOT(vendorSpecific), SLOT(canDo), SLOT(getIcon),
        SLOT(setViewPosition), SLOT(getGetTailSize), SLOT(fxIdle), SLOT(getParameterProperties),
        SLOT(keysRequired), SLOT(getVstVersion),
    };
    ASSERT_EQ(slots.size(), 120u);  // and the destructor: 121 operations
    for (std::size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(slots[i], static_cast<std::ptrdiff_t>(i) + 2) << "operation " << i + 1;
}

}  // namespace
