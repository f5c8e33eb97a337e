// The extended base: adds the VST 2.0 requests in both directions. Every
// operation has a neutral default; an effect overrides what it supports.
#pragma once

#include <cstdint>

#include "AudioEffect.h"

// Host structures that the base only passes on by address.
struct VstEvents;
struct VstTimeInfo;
struct VstPinProperties;
struct VstOfflineTask;
struct VstAudioFile;
struct VstSpeakerArrangement;
struct VstVariableIo;
struct VstWindow;
struct VstParameterProperties;

// Two groups of operations share this class: those the dispatcher calls for the host, with inline
// defaults in nearly every case, and requests the effect makes to the host. The class stays
// abstract because process is still pure from the base. An override must keep the exact signature,
// or it adds a new slot and the dispatcher goes on calling the default.
class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, std::int32_t numPrograms,
                 std::int32_t numParams)
        : AudioEffect(audioMaster, numPrograms, numParams) {}
    // The base destructor runs after this one and deletes the attached editor.
    ~AudioEffectX() override {}

    std::intptr_t dispatcher(std::int32_t opcode, std::int32_t index, std::intptr_t value,
                             void* ptr, float opt) override;

    // Slot order is part of the binary interface: do not reorder.
    virtual void wantEvents(std::int32_t filter = 1);
    virtual VstTimeInfo* getTimeInfo(std::int32_t filter);
    virtual std::intptr_t tempoAt(std::int32_t position);
    // The result goes to the host unchanged as the answer to effProcessEvents.
    virtual std::int32_t processEvents(VstEvents*) { return 0; }
    virtual std::intptr_t getNumAutomatableParameters();
    virtual std::intptr_t getParameterQuantization();
    // The default accepts whatever index the host sends, without comparing it to numParams; an
    // effect with parameters that must not be automated overrides it.
    virtual bool canParameterBeAutomated(std::int32_t) { return true; }
    virtual bool string2parameter(std::int32_t, char*) { return false; }
    virtual float getChannelParameter(std::int32_t, std::int32_t) { return 0.0f; }
    virtual std::int32_t getNumCategories() { return 1; }
    // False tells the host that no name was supplied; the default leaves the buffer untouched.
    virtual bool getProgramNameIndexed(std::int32_t, std::int32_t, char*) { return false; }
    virtual bool copyProgram(std::int32_t) { return false; }
    virtual bool ioChanged();
    virtual bool needIdle();
    virtual bool sizeWindow(std::int32_t width, std::int32_t height);
    virtual float updateSampleRate();
    virtual std::int32_t updateBlockSize();
    virtual std::intptr_t getInputLatency();
    virtual std::intptr_t getOutputLatency();
    virtual AEffect* getPreviousPlug(std::int32_t input);
    virtual AEffect* getNextPlug(std::int32_t output);
    virtual void inputConnected(std::int32_t, bool) {}
    virtual void outputConnected(std::int32_t, bool) {}
    virtual bool getInputProperties(std::int32_t, VstPinProperties*) { return false; }
    virtual bool getOutputProperties(std::int32_t, VstPinProperties*) { return false; }
    // Follows the flag set by isSynth unless overridden.
    virtual std::int32_t getPlugCategory();
    virtual std::intptr_t willProcessReplacing();
    virtual std::intptr_t getCurrentProcessLevel();
    virtual std::intptr_t getAutomationState();
    // Changes one bit of the record's flags and keeps the others: flags of 16 become 1040 when
    // this bit, 1024, is set.
    virtual void wantAsyncOperation(bool state = true) { setFlag(effFlagsExtIsAsync, state); }
    virtual void hasExternalBuffer(bool state = true) { setFlag(effFlagsExtHasBuffer, state); }
    virtual std::int32_t reportCurrentPosition() { return 0; }
    // Null reaches the host as the answer 0.
    virtual float* reportDestinationBuffer() { return nullptr; }
    virtual bool offlineRead(VstOfflineTask* task, std::int32_t option, bool readSource = true);
    virtual bool offlineWrite(VstOfflineTask* task, std::int32_t option);
    virtual bool offlineStart(VstAudioFile* files, std::int32_t numAudioFiles,
                              std::int32_t numNewAudioFiles);
    virtual std::int32_t offlineGetCurrentPass();
    virtual std::int32_t offlineGetCurrentMetaPass();
    virtual bool offlineNotify(VstAudioFile*, std::int32_t, bool) { return false; }
    virtual bool offlinePrepare(VstOfflineTask*, std::int32_t) { return false; }
    virtual bool offlineRun(VstOfflineTask*, std::int32_t) { return false; }
    virtual std::int32_t offlineGetNumPasses() { return 0; }
    virtual std::int32_t offlineGetNumMetaPasses() { return 0; }
    virtual void setOutputSamplerate(float rate);
    virtual bool getSpeakerArrangement(VstSpeakerArrangement* input,
                                       VstSpeakerArrangement* output);
    virtual bool getHostVendorString(char* text);
    virtual bool getHostProductString(char* text);
    virtual std::intptr_t getHostVendorVersion();
    virtual std::intptr_t hostVendorSpecific(std::int32_t first, std::intptr_t second,
                                             void* pointer, float number);
    virtual bool canHostDo(char* text);
    // Sets the bit that getPlugCategory reads, so the flag and the default category agree.
    virtual void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }
    virtual void noTail(bool state = true) { setFlag(effFlagsNoSoundInStop, state); }
    virtual std::intptr_t getHostLanguage();
    virtual void* openWindow(VstWindow* window);
    virtual bool closeWindow(VstWindow* window);
    virtual void* getDirectory();
    virtual bool updateDisplay();
    virtual bool processVariableIo(VstVariableIo*) { return false; }
    // The first argument comes from the request's `value` and the second from its `ptr`. False
    // means the arrangement was not accepted.
    virtual bool setSpeakerArrangement(VstSpeakerArrangement*, VstSpeakerArrangement*) {
        return false;
    }
    // Stores both fields directly without calling setBlockSize or setSampleRate. An effect that
    // recomputes state in overrides of those two has to override this as well, or a combined
    // request bypasses that work.
    virtual void setBlockSizeAndSampleRate(std::int32_t newBlockSize, float newSampleRate) {
        blockSize = newBlockSize;
        sampleRate = newSampleRate;
    }
    virtual bool setBypass(bool) { return false; }
    // For this and the three text requests below, the dispatcher forwards the host's buffer
    // without a null check, unlike the base's text requests, so an override must test it before
    // writing. Return true only once the text is written, because the result becomes the host's 1
    // or 0.
    virtual bool getEffectName(char*) { return false; }
    virtual bool getErrorText(char*) { return false; }
    virtual bool getVendorString(char*) { return false; }
    virtual bool getProductString(char*) { return false; }
    virtual std::int32_t getVendorVersion() { return 0; }
    // The second argument is the request's full pointer-sized `value`, not its low 32 bits.
    virtual std::intptr_t vendorSpecific(std::int32_t, std::intptr_t, void*, float) { return 0; }
    // By the VST convention 1 means yes, -1 means no and 0 means don't know. The signed result is
    // widened, so -1 stays -1 in the pointer-sized answer.
    virtual std::int32_t canDo(char*) { return 0; }
    virtual void* getIcon() { return nullptr; }
    virtual bool setViewPosition(std::int32_t, std::int32_t) { return false; }
    virtual std::int32_t getGetTailSize() { return 0; }
    virtual std::int32_t fxIdle() { return 0; }
    virtual bool getParameterProperties(std::int32_t, VstParameterProperties*) { return false; }
    // The dispatcher inverts this, so the default false is answered as 1 and an override returning
    // true as 0.
    virtual bool keysRequired() { return false; }
    virtual std::int32_t getVstVersion() { return 2; }
};
