// Requests from the effect to the host. Each sends one request with this
// instance's record and shapes the reply; without a host each answers its
// neutral default and sends nothing. No lock is held while the host
// answers, so a host may call back into the effect before replying.
#include "host_binding/AudioEffect.h"
#include "host_binding/AudioEffectX.h"
#include "host_binding/Opcodes.h"

std::intptr_t AudioEffect::callHost(std::int32_t opcode, std::int32_t index,
                                    std::intptr_t value, void* ptr, float opt) {
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::setParameterAutomated(std::int32_t index, float value) {
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

std::intptr_t AudioEffect::getMasterVersion() {
    // A host that answers 0 is an old one: version 1, as without a host.
    const std::intptr_t version = callHost(audioMasterVersion);
    return version ? version : 1;
}

std::intptr_t AudioEffect::getCurrentUniqueId() { return callHost(audioMasterCurrentId); }

void AudioEffect::masterIdle() { callHost(audioMasterIdle); }

// The pin request answers 0 for "connected"; no host means all connected.
bool AudioEffect::isInputConnected(std::int32_t input) {
    return callHost(audioMasterPinConnected, input, 0) == 0;
}

bool AudioEffect::isOutputConnected(std::int32_t output) {
    return callHost(audioMasterPinConnected, output, 1) == 0;
}

void AudioEffectX::wantEvents(std::int32_t filter) { callHost(audioMasterWantMidi, 0, filter); }

VstTimeInfo* AudioEffectX::getTimeInfo(std::int32_t filter) {
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

std::intptr_t AudioEffectX::tempoAt(std::int32_t position) {
    return callHost(audioMasterTempoAt, 0, position);
}

std::intptr_t AudioEffectX::getNumAutomatableParameters() {
    return callHost(audioMasterGetNumAutomatableParameters);
}

std::intptr_t AudioEffectX::getParameterQuantization() {
    return callHost(audioMasterGetParameterQuantization);
}

bool AudioEffectX::ioChanged() { return callHost(audioMasterIOChanged) != 0; }
bool AudioEffectX::needIdle() { return callHost(audioMasterNeedIdle) != 0; }

bool AudioEffectX::sizeWindow(std::int32_t width, std::int32_t height) {
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

// The host is expected to answer by setting the rate or block size through
// the dispatcher, so the member is read after the request returns.
float AudioEffectX::updateSampleRate() {
    callHost(audioMasterGetSampleRate);
    return sampleRate;
}

std::int32_t AudioEffectX::updateBlockSize() {
    callHost(audioMasterGetBlockSize);
    return blockSize;
}

std::intptr_t AudioEffectX::getInputLatency() { return callHost(audioMasterGetInputLatency); }
std::intptr_t AudioEffectX::getOutputLatency() { return callHost(audioMasterGetOutputLatency); }

AEffect* AudioEffectX::getPreviousPlug(std::int32_t) {
    return reinterpret_cast<AEffect*>(callHost(audioMasterGetPreviousPlug));
}

AEffect* AudioEffectX::getNextPlug(std::int32_t) {
    return reinterpret_cast<AEffect*>(callHost(audioMasterGetNextPlug));
}

std::intptr_t AudioEffectX::willProcessReplacing() {
    return callHost(audioMasterWillReplaceOrAccumulate);
}

std::intptr_t AudioEffectX::getCurrentProcessLevel() {
    return callHost(audioMasterGetCurrentProcessLevel);
}

std::intptr_t AudioEffectX::getAutomationState() {
    return callHost(audioMasterGetAutomationState);
}

bool AudioEffectX::offlineRead(VstOfflineTask* task, std::int32_t option, bool readSource) {
    return callHost(audioMasterOfflineRead, readSource ? 1 : 0, option, task) != 0;
}

bool AudioEffectX::offlineWrite(VstOfflineTask* task, std::int32_t option) {
    return callHost(audioMasterOfflineWrite, 0, option, task) != 0;
}

bool AudioEffectX::offlineStart(VstAudioFile* files, std::int32_t numAudioFiles,
                                std::int32_t numNewAudioFiles) {
    return callHost(audioMasterOfflineStart, numNewAudioFiles, numAudioFiles, files) != 0;
}

std::int32_t AudioEffectX::offlineGetCurrentPass() {
    return callHost(audioMasterOfflineGetCurrentPass) != 0 ? 1 : 0;
}

std::int32_t AudioEffectX::offlineGetCurrentMetaPass() {
    return callHost(audioMasterOfflineGetCurrentMetaPass) != 0 ? 1 : 0;
}

void AudioEffectX::setOutputSamplerate(float rate) {
    callHost(audioMasterSetOutputSampleRate, 0, 0, nullptr, rate);
}

bool AudioEffectX::getSpeakerArrangement(VstSpeakerArrangement* input,
                                         VstSpeakerArrangement* output) {
    return callHost(audioMasterGetSpeakerArrangement, 0,
                    reinterpret_cast<std::intptr_t>(input), output) != 0;
}

bool AudioEffectX::getHostVendorString(char* text) {
    return callHost(audioMasterGetVendorString, 0, 0, text) != 0;
}

bool AudioEffectX::getHostProductString(char* text) {
    return callHost(audioMasterGetProductString, 0, 0, text) != 0;
}

std::intptr_t AudioEffectX::getHostVendorVersion() {
    return callHost(audioMasterGetVendorVersion);
}

std::intptr_t AudioEffectX::hostVendorSpecific(std::int32_t first, std::intptr_t second,
                                               void* pointer, float number) {
    return callHost(audioMasterVendorSpecific, first, second, pointer, number);
}

bool AudioEffectX::canHostDo(char* text) { return callHost(audioMasterCanDo, 0, 0, text) != 0; }

std::intptr_t AudioEffectX::getHostLanguage() { return callHost(audioMasterGetLanguage); }

void* AudioEffectX::openWindow(VstWindow* window) {
    return reinterpret_cast<void*>(callHost(audioMasterOpenWindow, 0, 0, window));
}

bool AudioEffectX::closeWindow(VstWindow* window) {
    return callHost(audioMasterCloseWindow, 0, 0, window) != 0;
}

void* AudioEffectX::getDirectory() {
    return reinterpret_cast<void*>(callHost(audioMasterGetDirectory));
}

bool AudioEffectX::updateDisplay() { return callHost(audioMasterUpdateDisplay) != 0; }
