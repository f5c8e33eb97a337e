/*
 * Translates the extended host requests into virtual calls and their results back into the
 * pointer-sized answer a host expects. The base's record function calls the virtual dispatcher,
 * which lands here first; a request without a case goes on to the base dispatcher. Bool results
 * become 1 or 0, integers are widened with their sign, and pointers travel back as addresses.
 */
#include "host_binding/AudioEffectX.h"

#include "host_binding/Opcodes.h"

std::intptr_t AudioEffectX::dispatcher(std::int32_t opcode, std::int32_t index,
                                       std::intptr_t value, void* ptr, float opt) {
    // As in the base: a number or truth value in `value` is its low 32 bits;
    // only the speaker arrangement and vendor requests carry a whole address.
    const auto count = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    const bool indexSet = index != 0;
    // Tested on the low half, so junk above it cannot read as true: a value of 0x100000000 gives
    // count 0 and valueSet false.
    const bool valueSet = count != 0;
    switch (opcode) {
    case effProcessEvents: return processEvents(static_cast<VstEvents*>(ptr));
    case effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter: return string2parameter(index, static_cast<char*>(ptr)) ? 1 : 0;
    case effGetNumProgramCategories: return getNumCategories();
    case effGetProgramNameIndexed:
        // The arguments swap places: a request with index 3 and value 0 becomes
        // getProgramNameIndexed(0, 3, text).
        return getProgramNameIndexed(count, index, static_cast<char*>(ptr)) ? 1 : 0;
    case effCopyProgram: return copyProgram(index) ? 1 : 0;
    // The operation returns nothing, so the answer is 1 whether or not an effect overrides it.
    case effConnectInput: inputConnected(index, valueSet); return 1;
    case effConnectOutput: outputConnected(index, valueSet); return 1;
    case effGetInputProperties:
        return getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        return getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory: return getPlugCategory();
    case effGetCurrentPosition: return reportCurrentPosition();
    case effGetDestinationBuffer:
        return reinterpret_cast<std::intptr_t>(reportDestinationBuffer());
    case effOfflineNotify:
        return offlineNotify(static_cast<VstAudioFile*>(ptr), count, indexSet) ? 1 : 0;
    case effOfflinePrepare:
        return offlinePrepare(static_cast<VstOfflineTask*>(ptr), count) ? 1 : 0;
    case effOfflineRun: return offlineRun(static_cast<VstOfflineTask*>(ptr), count) ? 1 : 0;
    case effProcessVarIo: return processVariableIo(static_cast<VstVariableIo*>(ptr)) ? 1 : 0;
    case effSetSpeakerArrangement:
        // Two addresses arrive in one request, the first in `value`. It must be cast from the full
        // `value`, since `count` would cut a 64-bit address in half.
        return setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                     static_cast<VstSpeakerArrangement*>(ptr))
                   ? 1
                   : 0;
    case effSetBlockSizeAndSampleRate: setBlockSizeAndSampleRate(count, opt); return 1;
    case effSetBypass: return setBypass(valueSet) ? 1 : 0;
    case effGetEffectName: return getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetErrorText: return getErrorText(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorString: return getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProductString: return getProductString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorVersion: return getVendorVersion();
    // `value` goes on whole because its meaning is private to the two sides and may be an address.
    case effVendorSpecific: return vendorSpecific(index, value, ptr, opt);
    case effCanDo: return canDo(static_cast<char*>(ptr));
    case effGetTailSize: return getGetTailSize();
    case effIdle: return fxIdle();
    case effGetIcon: return reinterpret_cast<std::intptr_t>(getIcon());
    case effSetViewPosition: return setViewPosition(index, count) ? 1 : 0;
    case effGetParameterProperties:
        return getParameterProperties(index, static_cast<VstParameterProperties*>(ptr)) ? 1 : 0;
    case effKeysRequired: return keysRequired() ? 0 : 1;  // the request asks the opposite
    case effGetVstVersion: return getVstVersion();
    // Hands on the original `value`, not `count`, because the base does its own narrowing. An
    // opcode unknown there too is answered with 0.
    default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

// Derived from the record's flag, so an effect that calls isSynth() reports the matching category
// without overriding this.
std::int32_t AudioEffectX::getPlugCategory() {
    return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}
