#include "host_binding/AudioEffect.h"

#include <cstring>

#include "host_binding/AEffEditor.h"
#include "host_binding/Opcodes.h"

namespace {

// The record functions: every host call enters here. Nothing may escape to a
// host written in C, so an exception from a derived effect becomes the
// neutral answer.
AudioEffect* objectOf(AEffect* effect) { return static_cast<AudioEffect*>(effect->object); }

std::intptr_t dispatchEffect(AEffect* effect, std::int32_t opcode, std::int32_t index,
                             std::intptr_t value, void* ptr, float opt) {
    AudioEffect* object = objectOf(effect);
    try {
        if (opcode == effClose) {
            object->dispatcher(opcode, index, value, ptr, opt);
            delete object;
            return 1;
        }
        return object->dispatcher(opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

void processEffect(AEffect* effect, float** inputs, float** outputs, std::int32_t frames) {
    try {
        objectOf(effect)->process(inputs, outputs, frames);
    } catch (...) {
    }
}

void processReplacingEffect(AEffect* effect, float** inputs, float** outputs,
                            std::int32_t frames) {
    try {
        objectOf(effect)->processReplacing(inputs, outputs, frames);
    } catch (...) {
    }
}

void setParameterEffect(AEffect* effect, std::int32_t index, float value) {
    try {
        objectOf(effect)->setParameter(index, value);
    } catch (...) {
    }
}

float getParameterEffect(AEffect* effect, std::int32_t index) {
    try {
        return objectOf(effect)->getParameter(index);
    } catch (...) {
        return 0.0f;
    }
}

}  // namespace

AudioEffect::AudioEffect(audioMasterCallback audioMaster, std::int32_t numPrograms,
                         std::int32_t numParams)
    : editor(nullptr),
      audioMaster(audioMaster),
      numPrograms(numPrograms),
      numParams(numParams),
      curProgram(0) {
    std::memset(&cEffect, 0, sizeof cEffect);
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffect;
    cEffect.process = processEffect;
    cEffect.setParameter = setParameterEffect;
    cEffect.getParameter = getParameterEffect;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.flags = 0;
    cEffect.resvd1 = 0;
    cEffect.resvd2 = 0;
    cEffect.initialDelay = 0;
    cEffect.realQualities = 0;
    cEffect.offQualities = 0;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.user = nullptr;
    cEffect.uniqueID = 0x66456F4E;  // N, o, E, f from the least significant byte up
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingEffect;
    sampleRate = 44100.0f;
    blockSize = 1024;
}

AudioEffect::~AudioEffect() { delete editor; }

void AudioEffect::setParameter(std::int32_t, float) {}
float AudioEffect::getParameter(std::int32_t) { return 0.0f; }
void AudioEffect::processReplacing(float**, float**, std::int32_t) {}

void AudioEffect::setProgramName(char* name) { *name = 0; }
void AudioEffect::getProgramName(char* name) { *name = 0; }
void AudioEffect::getParameterLabel(std::int32_t, char* label) { *label = 0; }
void AudioEffect::getParameterDisplay(std::int32_t, char* text) { *text = 0; }
void AudioEffect::getParameterName(std::int32_t, char* text) { *text = 0; }

std::int32_t AudioEffect::getChunk(void**, bool) { return 0; }
std::int32_t AudioEffect::setChunk(void*, std::int32_t, bool) { return 0; }

std::intptr_t AudioEffect::dispatcher(std::int32_t opcode, std::int32_t index,
                                      std::intptr_t value, void* ptr, float opt) {
    // A number in `value` is 32 bits wide, and a 64-bit host may leave junk
    // in the upper half of the register: only the low half counts.
    const auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    switch (opcode) {
    case effOpen: open(); return 0;
    case effClose: close(); return 0;
    case effSetProgram:
        // Signed comparison with no lower bound, as hosts have always seen it.
        if (number < numPrograms) setProgram(number);
        return 0;
    case effGetProgram: return getProgram();
    // A host that passes no buffer gets nothing written rather than a crash.
    case effSetProgramName: if (ptr) setProgramName(static_cast<char*>(ptr)); return 0;
    case effGetProgramName: if (ptr) getProgramName(static_cast<char*>(ptr)); return 0;
    case effGetParamLabel: if (ptr) getParameterLabel(index, static_cast<char*>(ptr)); return 0;
    case effGetParamDisplay: if (ptr) getParameterDisplay(index, static_cast<char*>(ptr)); return 0;
    case effGetParamName: if (ptr) getParameterName(index, static_cast<char*>(ptr)); return 0;
    case effGetVu: return static_cast<std::int32_t>(getVu() * 32767.0);
    case effSetSampleRate: setSampleRate(opt); return 0;
    case effSetBlockSize: setBlockSize(number); return 0;
    case effMainsChanged:
        if (number == 0)
            suspend();
        else
            resume();
        return 0;
    case effEditGetRect:
        return editor ? editor->getRect(static_cast<ERect**>(ptr)) : 0;
    case effEditOpen: return editor ? editor->open(ptr) : 0;
    case effEditClose: if (editor) editor->close(); return 0;
    case effEditIdle: if (editor) editor->idle(); return 0;
    case effIdentify: return 0x4E764566;  // N, v, E, f from the most significant byte down
    case effGetChunk: return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        return setChunk(ptr, number, index != 0);
    default: return 0;
    }
}
