// Dav's VST 3 class: one object that is the component, its audio processor
// and its edit controller, so that the controller's view of the parameters
// and the processor's are one setting with no messages between them (no
// connection point); it is also the unit information through which a host
// lists the presets as programs (Programs.h). The threads each call belongs
// to are DavVst3.cpp's first paragraph.
#pragma once

#include <atomic>
#include <cstdint>

#include "effect/BypassAndListen.h"
#include "effect/DavCore.h"
#include "effect/Relaxed.h"
#include "vst3/ChangePoints.h"
#include "vst3/Parameters.h"
#include "vst3/StateRecord.h"
#include "vst3/Vst3Component.h"
#include "vst3/Vst3Controller.h"
#include "vst3/Vst3Processing.h"
#include "vst3/Vst3Units.h"

namespace dav::vst3face {

class DavVst3 final : public vst3::IComponent,
                      public vst3::IAudioProcessor,
                      public vst3::IEditController,
                      public vst3::IProcessContextRequirements,
                      public vst3::IUnitInfo {
public:
    // A new instance holding one reference, the caller's; null where memory
    // runs out. Deleted by the release that drops the last reference.
    static DavVst3* create();

    DavVst3(const DavVst3&) = delete;
    DavVst3& operator=(const DavVst3&) = delete;

    // FUnknown, for every interface the class is.
    vst3::Result DAV_VST3_CALL queryInterface(const vst3::Tuid id, void** object) override;
    std::uint32_t DAV_VST3_CALL addRef() override;
    std::uint32_t DAV_VST3_CALL release() override;

    // IPluginBase, for the component and the controller alike: a host that
    // initialises both (Ardour) calls each twice.
    vst3::Result DAV_VST3_CALL initialize(vst3::FUnknown* context) override;
    vst3::Result DAV_VST3_CALL terminate() override;

    // IComponent.
    vst3::Result DAV_VST3_CALL getControllerClassId(vst3::Tuid classId) override;
    vst3::Result DAV_VST3_CALL setIoMode(vst3::IoMode mode) override;
    std::int32_t DAV_VST3_CALL getBusCount(vst3::MediaType type, vst3::BusDirection dir) override;
    vst3::Result DAV_VST3_CALL getBusInfo(vst3::MediaType type, vst3::BusDirection dir, std::int32_t index,
                                          vst3::BusInfo& bus) override;
    vst3::Result DAV_VST3_CALL getRoutingInfo(vst3::RoutingInfo& inInfo, vst3::RoutingInfo& outInfo) override;
    vst3::Result DAV_VST3_CALL activateBus(vst3::MediaType type, vst3::BusDirection dir, std::int32_t index,
                                           vst3::Bool8 state) override;
    vst3::Result DAV_VST3_CALL setActive(vst3::Bool8 state) override;
    // The component's and the controller's state are the same record
    // (StateRecord.h): one operation serves both interfaces.
    vst3::Result DAV_VST3_CALL setState(vst3::IBStream* state) override;
    vst3::Result DAV_VST3_CALL getState(vst3::IBStream* state) override;

    // IAudioProcessor.
    vst3::Result DAV_VST3_CALL setBusArrangements(vst3::SpeakerArrangement* inputs, std::int32_t numIns,
                                                  vst3::SpeakerArrangement* outputs, std::int32_t numOuts) override;
    vst3::Result DAV_VST3_CALL getBusArrangement(vst3::BusDirection dir, std::int32_t index,
                                                 vst3::SpeakerArrangement& arr) override;
    vst3::Result DAV_VST3_CALL canProcessSampleSize(std::int32_t symbolicSampleSize) override;
    std::uint32_t DAV_VST3_CALL getLatencySamples() override;
    vst3::Result DAV_VST3_CALL setupProcessing(vst3::ProcessSetup& setup) override;
    vst3::Result DAV_VST3_CALL setProcessing(vst3::Bool8 state) override;
    vst3::Result DAV_VST3_CALL process(vst3::ProcessData& data) override;
    std::uint32_t DAV_VST3_CALL getTailSamples() override;

    // IEditController.
    vst3::Result DAV_VST3_CALL setComponentState(vst3::IBStream* state) override;
    std::int32_t DAV_VST3_CALL getParameterCount() override;
    vst3::Result DAV_VST3_CALL getParameterInfo(std::int32_t paramIndex, vst3::ParameterInfo& info) override;
    vst3::Result DAV_VST3_CALL getParamStringByValue(vst3::ParamID id, vst3::ParamValue valueNormalized,
                                                     vst3::String128 string) override;
    vst3::Result DAV_VST3_CALL getParamValueByString(vst3::ParamID id, vst3::Char16* string,
                                                     vst3::ParamValue& valueNormalized) override;
    vst3::ParamValue DAV_VST3_CALL normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
    vst3::ParamValue DAV_VST3_CALL plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plainValue) override;
    vst3::ParamValue DAV_VST3_CALL getParamNormalized(vst3::ParamID id) override;
    vst3::Result DAV_VST3_CALL setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::Result DAV_VST3_CALL setComponentHandler(vst3::IComponentHandler* handler) override;
    vst3::IPlugView* DAV_VST3_CALL createView(vst3::IdString name) override;

    // IProcessContextRequirements: Dav reads nothing of the transport.
    std::uint32_t DAV_VST3_CALL getProcessContextRequirements() override;

    // IUnitInfo: one unit, the root, with the presets' program list.
    std::int32_t DAV_VST3_CALL getUnitCount() override;
    vst3::Result DAV_VST3_CALL getUnitInfo(std::int32_t unitIndex, vst3::UnitInfo& info) override;
    std::int32_t DAV_VST3_CALL getProgramListCount() override;
    vst3::Result DAV_VST3_CALL getProgramListInfo(std::int32_t listIndex, vst3::ProgramListInfo& info) override;
    vst3::Result DAV_VST3_CALL getProgramName(vst3::ProgramListID listId, std::int32_t programIndex,
                                              vst3::String128 name) override;
    vst3::Result DAV_VST3_CALL getProgramInfo(vst3::ProgramListID listId, std::int32_t programIndex,
                                              vst3::IdString attributeId, vst3::String128 attributeValue) override;
    vst3::Result DAV_VST3_CALL hasProgramPitchNames(vst3::ProgramListID listId, std::int32_t programIndex) override;
    vst3::Result DAV_VST3_CALL getProgramPitchName(vst3::ProgramListID listId, std::int32_t programIndex,
                                                   std::int16_t midiPitch, vst3::String128 name) override;
    vst3::UnitID DAV_VST3_CALL getSelectedUnit() override;
    vst3::Result DAV_VST3_CALL selectUnit(vst3::UnitID unitId) override;
    vst3::Result DAV_VST3_CALL getUnitByBus(vst3::MediaType type, vst3::BusDirection dir, std::int32_t busIndex,
                                            std::int32_t channel, vst3::UnitID& unitId) override;
    vst3::Result DAV_VST3_CALL setUnitProgramData(std::int32_t listOrUnitId, std::int32_t programIndex,
                                                  vst3::IBStream* data) override;

    // Processed (and its input copied) this many frames at a time.
    static constexpr std::int32_t kSliceFrames = 512;

private:
    DavVst3();
    ~DavVst3() = default;

    // The block's buffers, where it has audio to process.
    struct Buffers {
        float* const* in;
        float* const* out;
        std::int32_t inChannels, outChannels, frames;
    };
    static bool audioOf(const vst3::ProcessData& data, Buffers& b);

    Setting setting() const;
    void store(const Setting& s);
    // The program a held value names, chosen: its FREQ and AMOUNT stored.
    void choose(float program);
    // The values of the block's piece about to render, onto the effect.
    void applyToEffect(const float values[kParameterCount]);
    void render(const Buffers& b, std::int32_t from, std::int32_t to);
    static void report(vst3::IParameterChanges* changes, std::int32_t offset, vst3::ParamID id, float value);

    std::atomic<std::uint32_t> references_{1};

    // The setting: what the host last set, by whichever route (the
    // controller's setParamNormalized, a process call's changes, a state),
    // held; read and written from any thread.
    Relaxed<float> values_[kParameterCount];

    // The UI thread's, set while no audio runs.
    vst3::SpeakerArrangement arrangement_ = vst3::SpeakerArr::kStereo;
    float rate_ = 44100.0f;
    bool active_ = false;

    // The audio thread's (and setupProcessing's and setActive's, which the
    // host calls while none runs).
    DavCore core_;
    BypassAndListen switches_;
    float appliedFreq_, appliedAmount_;  // what the effect last took; NaN: nothing yet
    ChangePoints points_;
    float dry_[2][kSliceFrames];
    float unheard_[kSliceFrames];  // the right channel of a mono output
};

}  // namespace dav::vst3face
