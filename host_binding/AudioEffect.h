// The base of every effect: owns the record handed to the host and turns the
// host's basic requests into virtual operations.
//
// Threading: the host may call any operation from any of its threads; the
// base adds no synchronisation and takes no lock. The processing operations
// must not allocate, lock or call the host.
#pragma once

#include <cstdint>

#include "AEffect.h"

class AEffEditor;

class AudioEffect {
public:
    AudioEffect(audioMasterCallback audioMaster, std::int32_t numPrograms,
                std::int32_t numParams);
    virtual ~AudioEffect();

    // Slot order is part of the binary interface: do not reorder.
    virtual void setParameter(std::int32_t index, float value);
    virtual float getParameter(std::int32_t index);
    virtual void setParameterAutomated(std::int32_t index, float value);
    virtual void process(float** inputs, float** outputs, std::int32_t sampleFrames) = 0;
    virtual void processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames);
    virtual std::intptr_t dispatcher(std::int32_t opcode, std::int32_t index,
                                     std::intptr_t value, void* ptr, float opt);
    virtual void open() {}
    virtual void close() {}
    virtual std::int32_t getProgram() { return curProgram; }
    virtual void setProgram(std::int32_t program) { curProgram = program; }
    virtual void setProgramName(char* name);
    virtual void getProgramName(char* name);
    virtual void getParameterLabel(std::int32_t index, char* label);
    virtual void getParameterDisplay(std::int32_t index, char* text);
    virtual void getParameterName(std::int32_t index, char* text);
    virtual float getVu() { return 0.0f; }
    virtual std::int32_t getChunk(void** data, bool isPreset);
    virtual std::int32_t setChunk(void* data, std::int32_t byteSize, bool isPreset);
    virtual void setSampleRate(float newSampleRate) { sampleRate = newSampleRate; }
    virtual void setBlockSize(std::int32_t newBlockSize) { blockSize = newBlockSize; }
    virtual void suspend() {}
    virtual void resume() {}

    // Setup, meant for an effect's constructor.
    virtual void setUniqueID(std::int32_t id) { cEffect.uniqueID = id; }
    virtual void setNumInputs(std::int32_t inputs) { cEffect.numInputs = inputs; }
    virtual void setNumOutputs(std::int32_t outputs) { cEffect.numOutputs = outputs; }
    virtual void hasVu(bool state) { setFlag(effFlagsHasVu, state); }
    virtual void hasClip(bool state) { setFlag(effFlagsHasClip, state); }
    virtual void canMono(bool state) { setFlag(effFlagsCanMono, state); }
    virtual void canProcessReplacing(bool state) { setFlag(effFlagsCanReplacing, state); }
    virtual void programsAreChunks(bool state) { setFlag(effFlagsProgramChunks, state); }
    virtual void setRealtimeQualities(std::int32_t qualities) { cEffect.realQualities = qualities; }
    virtual void setOfflineQualities(std::int32_t qualities) { cEffect.offQualities = qualities; }
    virtual void setInitialDelay(std::int32_t delay) { cEffect.initialDelay = delay; }

    virtual float getSampleRate() { return sampleRate; }
    virtual std::int32_t getBlockSize() { return blockSize; }

    // Requests to the host; each answers its default when there is no host.
    virtual std::intptr_t getMasterVersion();
    virtual std::intptr_t getCurrentUniqueId();
    virtual void masterIdle();
    virtual bool isInputConnected(std::int32_t input);
    virtual bool isOutputConnected(std::int32_t output);

    // Value texts: at most 8 characters and a NUL, independent of the locale.
    virtual void dB2string(float value, char* text);
    virtual void Hz2string(float samples, char* text);
    virtual void ms2string(float samples, char* text);
    virtual void float2string(float value, char* text);
    virtual void long2string(std::int32_t value, char* text);

    AEffect* getAeffect() { return &cEffect; }

protected:
    void setFlag(std::int32_t bit, bool state) {
        if (state)
            cEffect.flags |= bit;
        else
            cEffect.flags &= ~bit;
    }
    // One request to the host with this instance's record; 0 without a host.
    std::intptr_t callHost(std::int32_t opcode, std::int32_t index = 0,
                           std::intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);

    float sampleRate;
    AEffEditor* editor;
    audioMasterCallback audioMaster;
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::int32_t curProgram;
    std::int32_t blockSize;
    AEffect cEffect;
};
