// Dav.vst3 as a host finds it: the module where a host looks inside the
// bundle, the factory's records, the class identifier and parameter
// identifiers projects keep, what a host asks before it processes, the
// parameters and their texts, and the call sequence run twice with every
// reference the plug-in took of the host given back. Beside it, a module
// whose controller is a class of its own, for the host's side Dav does not
// take.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "effect/ParameterUnits.h"
#include "host/Vst3MemoryStream.h"
#include "host/Vst3ParameterChanges.h"
#include "host/Vst3Text.h"
#include "support/Vst3Fixture.h"

namespace {

using namespace dav::vst3;

std::string hexOf(const char* bytes) {
    std::string text;
    char two[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(bytes[i]));
        text += two;
    }
    return text;
}

TEST(Vst3Bundle, HoldsItsModuleWhereAHostLooksAndOnlyTheEntriesAreExported) {
    const std::string module = Vst3Module::modulePathIn(DAV_VST3_BUNDLE);
    EXPECT_EQ(module, std::string(DAV_VST3_BUNDLE) + "/Contents/" + Vst3Module::architecture() + "-linux/Dav.so");
    struct stat info;
    ASSERT_EQ(stat(module.c_str(), &info), 0) << module;
    EXPECT_EQ(Vst3Module::modulePathIn(std::string(DAV_VST3_BUNDLE) + "/"), module);

    const std::string nm = "'" DAV_NM "' -D --defined-only '" + module + "' | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sort";
    FILE* pipe = popen(nm.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string exported;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) exported += line;
    pclose(pipe);
    EXPECT_EQ(exported, "GetPluginFactory\nModuleEntry\nModuleExit\n");
}

TEST(Vst3Bundle, AHostSaysWhyItCannotLoadWhatIsNoBundle) {
    std::string error;
    EXPECT_EQ(Vst3Module::load("/nonexistent/Nothing.vst3", error), nullptr);
    EXPECT_NE(error.find("Nothing.so"), std::string::npos) << error;
}

// What a host lists: one class, Dav by The Dav authors at the project's
// version, an audio effect, under the identifier projects keep, which must
// never change (written here as the bytes a Linux host reads).
TEST_F(Vst3Dav, TheFactoryNamesDavByItsAuthorsAtTheProjectsVersion) {
    const PFactoryInfo& factory = module()->factoryInfo();
    EXPECT_STREQ(factory.vendor, "The Dav authors");
    EXPECT_TRUE(factory.flags & PFactoryInfo::kUnicode);
    ASSERT_EQ(module()->classes().size(), 1u);
    const Vst3ClassInfo& cls = module()->classes()[0];
    EXPECT_EQ(cls.category, kVstAudioEffectClass);
    EXPECT_EQ(cls.name, "Dav");
    EXPECT_EQ(cls.cardinality, PClassInfo::kManyInstances);
    ASSERT_TRUE(cls.hasInfo2);
    ASSERT_TRUE(cls.hasUnicodeInfo);
    EXPECT_EQ(cls.vendor, "The Dav authors");
    EXPECT_EQ(cls.version, DAV_PROJECT_VERSION);
    EXPECT_EQ(cls.subCategories, "Fx");
    EXPECT_EQ(hexOf(cls.cid.data()), "B0725AD186B510C26FE0F4A95CFEAEEA");
}

// What a host asks before it processes: one main audio bus each way,
// stereo and active by default, no event buses, no latency, no editor, and
// nothing of the transport.
TEST_F(Vst3Dav, WhatAHostAsksBeforeProcessing) {
    for (const BusDirection d : {kInput, kOutput}) {
        SCOPED_TRACE(d == kInput ? "input" : "output");
        const auto buses = dav->buses(kAudio, d);
        ASSERT_EQ(buses.size(), 1u);
        EXPECT_EQ(buses[0].mediaType, kAudio);
        EXPECT_EQ(buses[0].direction, d);
        EXPECT_EQ(buses[0].channelCount, 2);
        EXPECT_EQ(buses[0].busType, kMain);
        EXPECT_TRUE(buses[0].flags & BusInfo::kDefaultActive);
        EXPECT_FALSE(vst3text::toUtf8(buses[0].name).empty());
        EXPECT_EQ(dav->component()->getBusCount(kEvent, d), 0);
        BusInfo none{};
        EXPECT_NE(dav->component()->getBusInfo(kAudio, d, 1, none), kResultOk);
        EXPECT_EQ(dav->arrangement(d), SpeakerArr::kStereo);
    }
    EXPECT_EQ(dav->processor()->getLatencySamples(), 0u);
    EXPECT_EQ(dav->controller()->createView(kEditorViewType), nullptr);
    auto requirements = Vst3Ref<IComponent>::share(dav->component()).query<IProcessContextRequirements>();
    ASSERT_TRUE(requirements);
    EXPECT_EQ(requirements->getProcessContextRequirements(), 0u);
}

// The parameters as a host lists and automates them, under identifiers
// that projects keep and that must never change; no meters. The last
// chooses a preset: a step a program, never automated.
TEST_F(Vst3Dav, TheParametersAsAHostListsThem) {
    struct Expected {
        ParamID id;
        const char* title;
        const char* units;
        std::int32_t steps;
        bool isBypass, isProgramChange;
    };
    const Expected kParameters[] = {
        {0, "FREQ", "Hz", 0, false, false},
        {1, "AMOUNT", "dB", 0, false, false},
        {2, "Bypass", "", 1, true, false},
        {3, "Listen", "", 1, false, false},
        {4, "Preset", "", 4, false, true},
    };
    const auto listed = dav->parameters();
    ASSERT_EQ(listed.size(), std::size(kParameters));
    ASSERT_EQ(dav->controller()->getParameterCount(), 5);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const Expected& e = kParameters[i];
        const Vst3Parameter& p = listed[i];
        SCOPED_TRACE(e.title);
        EXPECT_EQ(p.info.id, e.id);
        EXPECT_EQ(p.title, e.title);
        EXPECT_EQ(p.units, e.units);
        EXPECT_EQ(p.info.stepCount, e.steps);
        EXPECT_EQ(bool(p.info.flags & ParameterInfo::kCanAutomate), !e.isProgramChange);
        EXPECT_EQ(bool(p.info.flags & ParameterInfo::kIsBypass), e.isBypass);
        EXPECT_EQ(bool(p.info.flags & ParameterInfo::kIsProgramChange), e.isProgramChange);
        EXPECT_FALSE(p.info.flags & (ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden));
        // A fresh instance: the lowest corner, the air off, neither switch on.
        EXPECT_EQ(p.info.defaultNormalizedValue, 0.0);
        EXPECT_EQ(dav->controller()->getParamNormalized(e.id), 0.0);
    }
    ParameterInfo past{};
    EXPECT_NE(dav->controller()->getParameterInfo(5, past), kResultOk);
    EXPECT_NE(dav->controller()->getParameterInfo(-1, past), kResultOk);
}

// Value texts as users read them, without the unit the host prints beside
// them, and read back to the same value; plain values in Hz and dB, the
// bottom of AMOUNT off at -70 dB. A value the host set is not echoed to its
// handler: the host has it already.
TEST_F(Vst3Dav, ValueTextsAndPlainValuesInUserUnits) {
    struct Row {
        ParamID* id;
        double plain;
        const char* text;
    };
    const Row kRows[] = {
        {&freq, 6500.0, "6500"},  {&freq, 5000.0, "5000"},    {&freq, 8000.0, "8000"},
        {&freq, 5321.7, "5321.7"},  {&amount, -26.0, "-26.0"},  {&amount, -31.3, "-31.3"},
        {&amount, -20.0, "-20.0"}, {&amount, -70.0, "off"},  {&amount, -90.0, "off"},
        {&bypass, 0.0, "off"},     {&bypass, 1.0, "on"},      {&listen, 0.0, "off"},
        {&listen, 1.0, "on"},
    };
    for (const Row& r : kRows) {
        SCOPED_TRACE(std::string(r.text) + " from " + std::to_string(r.plain));
        IEditController* c = dav->controller();
        const ParamValue value = c->plainParamToNormalized(*r.id, r.plain);
        EXPECT_EQ(dav->valueText(*r.id, value), r.text);
        std::u16string typed = vst3text::fromUtf8(r.text);
        ParamValue parsed = -1.0;
        ASSERT_EQ(c->getParamValueByString(*r.id, typed.data(), parsed), kResultOk);
        EXPECT_EQ(dav->valueText(*r.id, parsed), r.text);
        const double plain = c->normalizedParamToPlain(*r.id, value);
        EXPECT_NEAR(plain, std::max(r.plain, units::kAmountOffDb), 0.001);
    }
    // What a user may type besides: a unit, spaces, another way to say off.
    const std::pair<ParamID*, std::u16string> kTyped[] = {
        {&freq, u"6.5kHz"}, {&amount, u" -26 dB "}, {&amount, u"-inf"}, {&freq, u"loud"}, {&amount, u""}};
    const char* kShown[] = {"6500", "-26.0", "off", nullptr, nullptr};
    for (std::size_t i = 0; i < std::size(kTyped); ++i) {
        std::u16string typed = kTyped[i].second;
        ParamValue parsed = -1.0;
        const Result r = dav->controller()->getParamValueByString(*kTyped[i].first, typed.data(), parsed);
        if (kShown[i]) {
            EXPECT_EQ(r, kResultOk) << kShown[i];
            EXPECT_EQ(dav->valueText(*kTyped[i].first, parsed), kShown[i]);
        } else {
            EXPECT_NE(r, kResultOk) << "typed text " << i << " was taken";
        }
    }

    dav->handler().clear();
    EXPECT_EQ(dav->controller()->setParamNormalized(freq, 0.5), kResultOk);
    EXPECT_TRUE(dav->handler().edits().empty());
}

// The presets as Ardour lists them (it lists a plug-in's own presets only
// this way): the program change's unit, that unit's program list, its five
// names in effect/Presets.h's order, each also the program change's text at
// its step. A name asked for outside the list is refused.
TEST_F(Vst3Dav, ThePresetsAreTheProgramListOfTheProgramChangesUnit) {
    Vst3ProgramList list;
    std::string error;
    ASSERT_TRUE(dav->programs(list, error)) << error;
    EXPECT_EQ(list.steps, 4);
    const std::vector<std::string> kNames = {"Touch of air", "Airy vocal", "Acoustic sparkle", "Dull recording",
                                             "Most air"};
    EXPECT_EQ(list.names, kNames);
    for (std::size_t i = 0; i < kNames.size(); ++i) EXPECT_EQ(dav->valueText(list.parameter, i / 4.0), kNames[i]);
    EXPECT_EQ(dav->controller()->normalizedParamToPlain(list.parameter, 0.75), 3.0);
    EXPECT_EQ(dav->controller()->plainParamToNormalized(list.parameter, 2.0), 0.5);

    void* object = nullptr;
    ASSERT_EQ(dav->controller()->queryInterface(IUnitInfo::iid.bytes, &object), kResultOk);
    Vst3Ref<IUnitInfo> units = Vst3Ref<IUnitInfo>::adopt(static_cast<IUnitInfo*>(object));
    String128 name = {};
    for (const auto& [listId, index] : {std::pair{list.id, 5}, {list.id, -1}, {list.id + 1, 0}, {kNoProgramListId, 0}})
        EXPECT_NE(units->getProgramName(listId, index, name), kResultOk) << listId << " " << index;
    UnitInfo unit{};
    EXPECT_NE(units->getUnitInfo(1, unit), kResultOk);
    ASSERT_EQ(units->getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(unit.parentUnitId, kNoParentUnitId);
}

// Choosing a preset, as Ardour does (the program change to the controller
// and, as a change, to the processor), sets FREQ and AMOUNT to the floats
// dav-render's --preset sets and leaves the switches; the controller's and
// the processor's values are one, so a save has them too. The host hears of
// the two values from the processor, as its output changes at the program
// change's offset, never as a restart asked from within the controller's
// call: Ardour 7.3 holds the lock its restart takes while it sets a program.
TEST_F(Vst3Dav, ChoosingAPresetSetsBothValuesAndTellsTheHost) {
    Vst3ProgramList list;
    std::string error;
    ASSERT_TRUE(dav->programs(list, error)) << error;
    struct Row {
        const char* name;
        double hz, db;
    };
    const Row kRows[] = {{"Touch of air", 8000, -40}, {"Airy vocal", 7000, -32}, {"Acoustic sparkle", 6500, -28},
                         {"Dull recording", 5500, -24}, {"Most air", 5000, -20}};
    IEditController* c = dav->controller();
    ASSERT_EQ(c->setParamNormalized(listen, 1.0), kResultOk);
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        SCOPED_TRACE(kRows[i].name);
        const float program = static_cast<float>(i) / 4.0f;
        const ParamValue f = units::freqValueForHz(kRows[i].hz), a = units::amountValueForDb(kRows[i].db);
        ASSERT_EQ(c->setParamNormalized(freq, 0.123), kResultOk);
        dav->handler().clear();
        ASSERT_EQ(c->setParamNormalized(list.parameter, program), kResultOk);
        EXPECT_EQ(c->getParamNormalized(freq), f);
        EXPECT_EQ(c->getParamNormalized(amount), a);
        EXPECT_EQ(c->getParamNormalized(listen), 1.0);
        EXPECT_EQ(c->getParamNormalized(list.parameter), program);
        EXPECT_TRUE(dav->handler().edits().empty());
        Result r = kResultFalse;
        const std::vector<std::uint8_t> state = dav->componentState(r);
        ASSERT_EQ(r, kResultOk);
        auto restored = make();
        ASSERT_EQ(restored->restoreComponentState(state), kResultOk);
        EXPECT_EQ(restored->controller()->getParamNormalized(freq), f);
        EXPECT_EQ(restored->controller()->getParamNormalized(amount), a);

        // The processor's side, from a fresh instance, the change mid-block.
        auto plugin = make();
        ASSERT_EQ(plugin->start(48000, 256), kResultOk);
        std::vector<float> left(256, 0.25f), right(256, -0.25f);
        float* io[2] = {left.data(), right.data()};
        Vst3ParameterChanges in, out;
        ASSERT_TRUE(in.add(list.parameter, 100, program));
        inFreshThread([&] { EXPECT_EQ(plugin->process(io, io, 2, 256, &in, &out), kResultOk); });
        EXPECT_EQ(plugin->stop(), kResultOk);
        EXPECT_EQ(plugin->controller()->getParamNormalized(freq), f);
        EXPECT_EQ(plugin->controller()->getParamNormalized(amount), a);
        ASSERT_EQ(out.getParameterCount(), 2);
        for (std::int32_t q = 0; q < 2; ++q) {
            IParamValueQueue* queue = out.getParameterData(q);
            ASSERT_NE(queue, nullptr);
            const ParamID id = queue->getParameterId();
            ASSERT_TRUE(id == freq || id == amount) << id;
            ASSERT_EQ(queue->getPointCount(), 1);
            std::int32_t offset = -1;
            ParamValue value = -1.0;
            ASSERT_EQ(queue->getPoint(0, offset, value), kResultOk);
            EXPECT_EQ(offset, 100);
            EXPECT_EQ(value, id == freq ? f : a);
        }
    }
}

// The whole call sequence a host runs, twice over on one instance, every
// call answered yes, as a host initialises it and as Ardour does (as the
// component and again as the controller); at the end the plug-in holds no
// reference to the host's objects.
TEST_F(Vst3Dav, TheCallSequenceRunsTwiceAndEveryReferenceIsGivenBack) {
    for (const bool ardour : {false, true}) {
        SCOPED_TRACE(ardour ? "initialised as component and as controller" : "initialised once");
        const int before = application().references();
        Vst3Plugin::Options options;
        options.initializeSharedControllerToo = ardour;
        auto plugin = make(options);
        ASSERT_NE(plugin, nullptr);
        std::vector<float> l(256, 0.1f), r(256, -0.1f);
        float* channels[2] = {l.data(), r.data()};
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            if (round > 0) {
                ASSERT_EQ(plugin->initialize(), kResultOk);
            }
            for (int activation = 0; activation < 2; ++activation) {
                ASSERT_EQ(plugin->start(44100, 256), kResultOk);
                Vst3ParameterChanges changes, output;
                changes.add(amount, 0, 1.0);
                inFreshThread([&] {
                    for (int block = 0; block < 3; ++block) {
                        EXPECT_EQ(plugin->process(channels, channels, 2, 256, &changes, &output), kResultOk);
                    }
                });
                EXPECT_EQ(output.getParameterCount(), 0) << "Dav reports no values of its own";
                EXPECT_EQ(changes.references(), 0);
                EXPECT_EQ(plugin->stop(), kResultOk);
            }
            Vst3MemoryStream saved;
            EXPECT_EQ(plugin->component()->getState(&saved), kResultOk);
            EXPECT_EQ(saved.references(), 0);
            EXPECT_EQ(plugin->terminate(), kResultOk);
            EXPECT_EQ(plugin->handler().references(), 0) << "the handler is still held";
        }
        plugin.reset();
        EXPECT_EQ(application().references(), before) << "the host application is still held";
    }
}

// ---------------------------------------------------------------------------
// A controller of its own class

// The test module in a bundle of its own, laid out as the host looks for it.
class Vst3SplitBundle {
public:
    Vst3SplitBundle() {
        char pattern[] = "/tmp/dav-vst3-split-XXXXXX";
        if (!mkdtemp(pattern)) return;
        root_ = pattern;
        bundle_ = root_ + "/Split.vst3";
        const std::string folder = bundle_ + "/Contents/" + Vst3Module::architecture() + "-linux";
        for (const std::string& d : {bundle_, bundle_ + "/Contents", folder}) mkdir(d.c_str(), 0755);
        if (symlink(VST3_SPLIT_MODULE_PATH, (folder + "/Split.so").c_str()) != 0) bundle_.clear();
    }
    ~Vst3SplitBundle() {
        if (!root_.empty()) std::system(("rm -rf '" + root_ + "'").c_str());
    }
    const std::string& path() const { return bundle_; }

private:
    std::string root_, bundle_;
};

// The host makes the class the component names, initialises both, hands
// the component's state to the controller, sends parameter changes to the
// component, and at the end terminates the controller first, then the
// component, and gives back every object before it leaves the module. A
// factory with only its first interface is read from its first records.
TEST(Vst3SplitController, AHostMakesAndFeedsTheControllerTheComponentNames) {
    Vst3SplitBundle bundle;
    ASSERT_FALSE(bundle.path().empty());
    Vst3HostApplication host;
    std::string error;
    auto module = Vst3Module::load(bundle.path(), error, &host);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_EQ(module->factory2(), nullptr);
    ASSERT_EQ(module->classes().size(), 2u);
    EXPECT_FALSE(module->classes()[0].hasInfo2);
    const Vst3ClassInfo* effect = module->findClass(kVstAudioEffectClass);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->name, "Split");
    const auto log = reinterpret_cast<const char* (*)()>(module->symbol("splitModuleLog"));
    const auto objects = reinterpret_cast<int (*)()>(module->symbol("splitModuleObjects"));
    ASSERT_TRUE(log && objects);
    EXPECT_STREQ(log(), "entry");

    auto plugin = Vst3Plugin::create(*module, *effect, &host, error);
    ASSERT_NE(plugin, nullptr) << error;
    EXPECT_FALSE(plugin->controllerIsComponent());
    EXPECT_EQ(objects(), 2);
    ASSERT_EQ(plugin->initialize(), kResultOk);
    EXPECT_STREQ(log(),
                 "entry, component initialize, controller initialize, controller handler set, component getState, "
                 "controller setComponentState");
    ParamID gain;
    ASSERT_TRUE(plugin->findParameter("Gain", gain));
    EXPECT_EQ(plugin->controller()->getParamNormalized(gain), 0.25) << "the controller missed the component's state";

    ASSERT_EQ(plugin->start(48000, 64), kResultOk);
    std::vector<float> l(64, 0.5f), r(64, -1.0f), outL(64), outR(64);
    float* ins[2] = {l.data(), r.data()};
    float* outs[2] = {outL.data(), outR.data()};
    Vst3ParameterChanges changes;
    changes.add(gain, 0, 0.5);
    EXPECT_EQ(plugin->process(ins, outs, 2, 64, &changes), kResultOk);
    EXPECT_EQ(outL[63], 0.25f);
    EXPECT_EQ(outR[0], -0.5f);

    plugin.reset();
    EXPECT_STREQ(log(),
                 "entry, component initialize, controller initialize, controller handler set, component getState, "
                 "controller setComponentState, active, processing, not processing, inactive, "
                 "controller handler cleared, controller terminate, component terminate");
    EXPECT_EQ(objects(), 0) << "the host kept an object";
    EXPECT_EQ(host.references(), 0);
}

}  // namespace
