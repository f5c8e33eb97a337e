// One VST 3 plug-in instance as a host drives it: its component, the
// component's audio processor, and its edit controller, which is either the
// same object or an object of the class the component names. Each step of
// the call sequence a host makes is a call here, in the order hosts make
// them (initialise, bus arrangements, processing setup, activate, start
// processing, process, and back); destroying the instance walks back from
// wherever it stands.
//
// Threading: as a host's: every call here but process and the block's
// records on the UI thread, process on the audio thread. Nothing on the
// audio thread's path allocates: a block's records live on the stack and
// its changes in fixed queues (Vst3ParameterChanges.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/Vst3HostContext.h"
#include "host/Vst3Module.h"
#include "host/Vst3Ref.h"
#include "vst3/Vst3Component.h"
#include "vst3/Vst3Controller.h"
#include "vst3/Vst3Processing.h"
#include "vst3/Vst3Units.h"

struct Vst3Parameter {
    dav::vst3::ParameterInfo info;
    std::string title, shortTitle, units;
};

// A plug-in's own presets as a host lists them: the parameter that chooses
// one (flagged as the program change), the program list of that
// parameter's unit, and the programs' names in the list's order.
struct Vst3ProgramList {
    dav::vst3::ParamID parameter = 0;
    std::int32_t steps = 0;  // the parameter's
    dav::vst3::UnitID unit = 0;
    dav::vst3::ProgramListID id = dav::vst3::kNoProgramListId;
    std::vector<std::string> names;
};

class Vst3Plugin {
public:
    enum class Stage { kCreated, kInitialized, kActive, kProcessing };

    struct Options {
        // What Ardour does with a class that is its own edit controller:
        // initialises and terminates it once as each, so twice.
        bool initializeSharedControllerToo = false;
    };

    // A new instance of `cls`, its processor and its controller found (and
    // the controller made, where it is a class of its own). Null with the
    // reason in `error`. `context` is the host application every part is
    // initialised with; it must outlive the instance.
    static std::unique_ptr<Vst3Plugin> create(const Vst3Module& module, const Vst3ClassInfo& cls,
                                              dav::vst3::FUnknown* context, std::string& error);
    static std::unique_ptr<Vst3Plugin> create(const Vst3Module& module, const Vst3ClassInfo& cls,
                                              dav::vst3::FUnknown* context, std::string& error,
                                              const Options& options);
    ~Vst3Plugin();
    Vst3Plugin(const Vst3Plugin&) = delete;
    Vst3Plugin& operator=(const Vst3Plugin&) = delete;

    dav::vst3::IComponent* component() const { return component_.get(); }
    dav::vst3::IAudioProcessor* processor() const { return processor_.get(); }
    dav::vst3::IEditController* controller() const { return controller_.get(); }
    bool controllerIsComponent() const { return sharedController_; }
    Vst3ComponentHandler& handler() { return handler_; }
    Stage stage() const { return stage_; }

    // initialize on the component and the controller, the handler set, and
    // the component's state handed to the controller, as hosts do after
    // making both. The first refusal is returned, the steps after it not
    // taken.
    dav::vst3::Result initialize();
    dav::vst3::Result terminate();

    std::vector<dav::vst3::BusInfo> buses(dav::vst3::MediaType type, dav::vst3::BusDirection direction) const;
    // One main input and one main output bus.
    dav::vst3::Result setArrangement(dav::vst3::SpeakerArrangement input, dav::vst3::SpeakerArrangement output);
    dav::vst3::SpeakerArrangement arrangement(dav::vst3::BusDirection direction) const;
    dav::vst3::Result setupProcessing(double rate, std::int32_t maxBlock,
                                      std::int32_t mode = dav::vst3::kRealtime,
                                      std::int32_t sampleSize = dav::vst3::kSample32);
    // The main buses activated, then the component.
    dav::vst3::Result activate();
    dav::vst3::Result deactivate();
    dav::vst3::Result startProcessing();
    dav::vst3::Result stopProcessing();

    // From initialised to processing in one: both buses `arrangement`,
    // processing set up, activated, started.
    dav::vst3::Result start(double rate, std::int32_t maxBlock,
                            dav::vst3::SpeakerArrangement arrangement = dav::vst3::SpeakerArr::kStereo);
    // From processing back to initialised.
    dav::vst3::Result stop();

    // One block on the main buses: `channels` buffers each way (the same
    // count in and out, as hosts pass them), `changes` as the block's
    // parameter changes (null: none at all) and `outputChanges` as the
    // plug-in's. `in` and `out` may be the same buffers.
    dav::vst3::Result process(float* const* in, float* const* out, std::int32_t channels, std::int32_t frames,
                              dav::vst3::IParameterChanges* changes = nullptr,
                              dav::vst3::IParameterChanges* outputChanges = nullptr);
    // A block exactly as the caller made it.
    dav::vst3::Result process(dav::vst3::ProcessData& data) { return processor_->process(data); }
    // The records of a block on the main buses, in the processing setup's
    // mode and sample size, for a caller that changes them before it
    // processes.
    dav::vst3::ProcessData blockOf(dav::vst3::AudioBusBuffers& in, dav::vst3::AudioBusBuffers& out,
                                   std::int32_t frames, dav::vst3::IParameterChanges* changes,
                                   dav::vst3::IParameterChanges* outputChanges = nullptr) const;

    // The controller's parameters, and the identifier of the one titled
    // `title` (false when there is none).
    std::vector<Vst3Parameter> parameters() const;
    bool findParameter(const std::string& title, dav::vst3::ParamID& id) const;
    // The presets, found as Ardour finds them: the program-change parameter,
    // the unit information (from the component, else the controller), the
    // unit the parameter names and the program list that unit names. False,
    // with the reason in `error`, at the first step that finds nothing.
    bool programs(Vst3ProgramList& list, std::string& error) const;

    // getParamStringByValue as UTF-8, empty when refused.
    std::string valueText(dav::vst3::ParamID id, dav::vst3::ParamValue normalised) const;

    // The component's state as getState writes it; `result` is its answer.
    std::vector<std::uint8_t> componentState(dav::vst3::Result& result) const;
    // The state given to the component, and, where it took it, to the
    // controller too, as a host restores a saved instance. Returns the
    // component's answer (or the controller's refusal).
    dav::vst3::Result restoreComponentState(const std::vector<std::uint8_t>& bytes);

private:
    Vst3Plugin() = default;

    Vst3Ref<dav::vst3::IComponent> component_;
    Vst3Ref<dav::vst3::IAudioProcessor> processor_;
    Vst3Ref<dav::vst3::IEditController> controller_;
    bool sharedController_ = false;
    bool controllerInitialized_ = false;
    Options options_;
    dav::vst3::FUnknown* context_ = nullptr;
    Vst3ComponentHandler handler_;
    Stage stage_ = Stage::kCreated;
    dav::vst3::ProcessSetup setup_{dav::vst3::kRealtime, dav::vst3::kSample32, 0, 0.0};
};
