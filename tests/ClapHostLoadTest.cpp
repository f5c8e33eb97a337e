// Dav.clap as a CLAP host first meets it, through our CLAP host: one
// exported symbol, an entry of a released version, one descriptor with the
// plug-in's identity, instances made only for its identifier and a host of
// a released version; its ports in both configurations, chosen only while
// not active; its parameters as plain values with texts that carry their
// units and read back; the state record, taken only whole, through streams
// that move a byte a call; latency and tail; and the presets a host indexes
// without an instance, under the stable and the draft identifiers.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "effect/HostParameters.h"
#include "effect/Presets.h"
#include "effect/StateRecord.h"
#include "effect/Tail.h"
#include "host/ClapPresetIndex.h"
#include "host/ClapStreams.h"
#include "support/ClapFixture.h"

namespace {

using namespace dav::clap;

std::string command(const std::string& line) {
    std::string out;
    if (FILE* p = popen(line.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    return out;
}

TEST_F(ClapDav, TheFileExportsOnlyItsEntry) {
    const std::string symbols = command("'" DAV_NM "' -D --defined-only '" DAV_CLAP_PATH "' | awk '{print $3}'");
    EXPECT_EQ(symbols, "clap_entry\n");
}

TEST_F(ClapDav, TheEntryAndTheDescriptorNameDavAtTheProjectsVersion) {
    EXPECT_TRUE(compatible(module()->entry().clapVersion));
    ASSERT_EQ(module()->plugins().size(), 1u);
    const ClapDescriptorInfo& d = module()->plugins()[0];
    EXPECT_TRUE(compatible(d.clapVersion));
    EXPECT_EQ(d.id, dav::clapface::kPluginId);
    EXPECT_EQ(d.name, "Dav");
    EXPECT_EQ(d.vendor, "The Dav authors");
    EXPECT_EQ(d.version, DAV_PROJECT_VERSION);
    ASSERT_FALSE(d.features.empty());
    EXPECT_EQ(d.features[0], kFeatureAudioEffect);
    EXPECT_EQ(module()->factory().getPluginDescriptor(&module()->factory(), 1), nullptr);
    EXPECT_EQ(module()->entry().getFactory("clap.no-such-factory"), nullptr);
}

TEST_F(ClapDav, OnlyItsIdentifierAndAReleasedHostMakeAnInstance) {
    const PluginFactory& f = module()->factory();
    EXPECT_EQ(f.createPlugin(&f, context().host(), "org.dav.air-exciter.not"), nullptr);
    EXPECT_EQ(f.createPlugin(&f, context().host(), nullptr), nullptr);
    EXPECT_EQ(f.createPlugin(&f, nullptr, dav::clapface::kPluginId), nullptr);
    ClapHostContext draft;
    draft.pretendVersion(Version{0, 19, 0});
    EXPECT_EQ(f.createPlugin(&f, draft.host(), dav::clapface::kPluginId), nullptr);
}

TEST_F(ClapDav, OffersItsExtensionsAndNoOthers) {
    for (const char* id : {kExtAudioPorts, kExtAudioPortsConfig, kExtParams, kExtState, kExtLatency, kExtTail,
                           kExtPresetLoad, kExtPresetLoadDraft})
        EXPECT_NE(dav->extension(id), nullptr) << id;
    EXPECT_EQ(dav->extension(kExtPresetLoad), dav->extension(kExtPresetLoadDraft));
    for (const char* id : {"clap.gui", "clap.note-ports", "clap.params.draft", ""}) EXPECT_EQ(dav->extension(id), nullptr);
}

// Stereo at first; mono once chosen; each port the other's in-place pair.
TEST_F(ClapDav, PortsFollowTheConfigurationChosenWhileNotActive) {
    const auto configs = dav->configs();
    ASSERT_EQ(configs.size(), 2u);
    struct Expected {
        Id id;
        const char* name;
        std::uint32_t channels;
        const char* type;
    };
    const Expected expected[] = {{0, "Stereo", 2, kPortStereo}, {1, "Mono", 1, kPortMono}};
    for (std::size_t i = 0; i < 2; ++i) {
        const AudioPortsConfig& c = configs[i];
        EXPECT_EQ(c.id, expected[i].id);
        EXPECT_STREQ(c.name, expected[i].name);
        EXPECT_EQ(c.inputPortCount, 1u);
        EXPECT_EQ(c.outputPortCount, 1u);
        EXPECT_TRUE(c.hasMainInput && c.hasMainOutput);
        EXPECT_EQ(c.mainInputChannelCount, expected[i].channels);
        EXPECT_EQ(c.mainOutputChannelCount, expected[i].channels);
        EXPECT_STREQ(c.mainInputPortType, expected[i].type);
    }
    for (const int which : {-1, 1, 0}) {
        if (which >= 0) {
            ASSERT_TRUE(dav->selectConfig(static_cast<Id>(which)));
        }
        const Expected& e = expected[which == 1 ? 1 : 0];
        for (const bool isInput : {true, false}) {
            const auto ports = dav->ports(isInput);
            ASSERT_EQ(ports.size(), 1u);
            EXPECT_EQ(ports[0].id, 0u);
            EXPECT_EQ(ports[0].flags, std::uint32_t{kAudioPortIsMain});
            EXPECT_EQ(ports[0].channelCount, e.channels);
            EXPECT_STREQ(ports[0].portType, e.type);
            EXPECT_EQ(ports[0].inPlacePair, 0u);
        }
    }
    EXPECT_FALSE(dav->selectConfig(2));
    ASSERT_TRUE(dav->activate(48000, 1, 512));
    EXPECT_FALSE(dav->selectConfig(1)) << "an active instance keeps its ports";
    EXPECT_EQ(dav->ports(true)[0].channelCount, 2u);
    dav->deactivate();
    EXPECT_TRUE(dav->selectConfig(1));
}

TEST_F(ClapDav, ParametersArePlainValuesInTheirUnits) {
    const auto params = dav->parameters();
    ASSERT_EQ(params.size(), 4u);
    struct Expected {
        Id id;
        const char* name;
        std::uint32_t flags;
        double min, max, fallback;
    };
    const Expected expected[] = {
        {0, "FREQ", kParamIsAutomatable, 5000.0, 8000.0, 5000.0},
        {1, "AMOUNT", kParamIsAutomatable, -70.0, -20.0, -70.0},
        {2, "Bypass", kParamIsAutomatable | kParamIsStepped | kParamIsBypass, 0.0, 1.0, 0.0},
        {3, "Listen", kParamIsAutomatable | kParamIsStepped, 0.0, 1.0, 0.0},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].name);
        const ParamInfo& p = params[i].info;
        EXPECT_EQ(p.id, expected[i].id);
        EXPECT_EQ(params[i].name, expected[i].name);
        EXPECT_EQ(p.flags, expected[i].flags);
        EXPECT_EQ(p.minValue, expected[i].min);
        EXPECT_EQ(p.maxValue, expected[i].max);
        EXPECT_EQ(p.defaultValue, expected[i].fallback);
        EXPECT_EQ(p.module[0], 0);
        EXPECT_EQ(dav->value(p.id), expected[i].fallback) << "a fresh instance stands at the default";
    }
    EXPECT_FALSE(dav->value(4));
    ParamInfo info{};
    EXPECT_FALSE(dav->params()->getInfo(&dav->plugin(), 4, &info));
}

// A value's text carries its unit (a CLAP host shows no unit apart) and
// reads back as the very value, for every text a setting shows.
TEST_F(ClapDav, TextsCarryTheirUnitsAndReadBack) {
    struct Case {
        Id* id;
        double value;
        const char* text;
    };
    const Case cases[] = {{&freq, 6500.0, "6500 Hz"},   {&freq, 5321.7, "5321.7 Hz"}, {&freq, 1e9, "8000 Hz"},
                          {&freq, NAN, "5000 Hz"},      {&amount, -26.0, "-26.0 dB"}, {&amount, -70.0, "off"},
                          {&amount, -90.0, "off"},      {&amount, 0.0, "-20.0 dB"},   {&bypass, 1.0, "on"},
                          {&bypass, 0.0, "off"},        {&listen, 1.7, "on"},         {&listen, 0.9, "off"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dav->valueText(*c.id, c.value), c.text);
        const std::optional<double> back = dav->textValue(*c.id, c.text);
        ASSERT_TRUE(back);
        EXPECT_EQ(dav->valueText(*c.id, *back), c.text);
    }
    EXPECT_EQ(dav->textValue(freq, "6.5 kHz"), 6500.0);
    EXPECT_EQ(dav->textValue(amount, "-oo"), -70.0);
    for (const char* bad : {"", "loud", "nan Hz", "6500 dB"}) EXPECT_FALSE(dav->textValue(freq, bad)) << bad;
    EXPECT_FALSE(dav->textValue(bypass, "maybe"));
    EXPECT_EQ(dav->valueText(9, 1.0), "");
    char small[4];
    EXPECT_FALSE(dav->params()->valueToText(&dav->plugin(), freq, 6500.0, small, sizeof small))
        << "a text that does not fit whole is refused, not cut";
}

// The plain value a host reads back after setting one is the setting the
// effect took, in the units it was set in: a value that lands between two
// the effect can hold reads back as the one it holds, and a switch's, a
// stepped parameter's, as the whole number a cast gives.
TEST_F(ClapDav, ValuesSetReadBackAsTheEffectHoldsThem) {
    ClapEventList events;
    events.addValue(freq, 0, 6500.0);
    events.addValue(amount, 0, -26.0);
    events.addValue(bypass, 0, 1.0);
    events.addValue(listen, 0, 0.9);  // a stepped value truncates: off
    events.addValue(77, 0, 1.0);  // none of Dav's: skipped
    dav->flush(events.input());
    using namespace hostparameters;
    EXPECT_EQ(dav->value(freq), toPlain(kFreq, toNormalised(kFreq, 6500.0)));
    EXPECT_GE(*dav->value(freq), 6500.0);
    EXPECT_LT(*dav->value(freq), 6500.001);
    EXPECT_NEAR(*dav->value(amount), -26.0, 1e-5);
    EXPECT_EQ(dav->value(bypass), 1.0);
    EXPECT_EQ(dav->value(listen), 0.0);
}

// The state is the VST 3 face's record, byte for byte, moved a byte a call
// as well as whole; a short, long or damaged stream is refused and leaves
// the instance as it was.
TEST_F(ClapDav, TheStateIsTheSharedRecordTakenOnlyWhole) {
    ClapEventList events;
    events.addValue(freq, 0, 7000.0);
    events.addValue(amount, 0, -30.0);
    events.addValue(listen, 0, 1.0);
    dav->flush(events.input());
    const auto saved = dav->saveState();
    ASSERT_TRUE(saved);
    using namespace hostparameters;
    const staterecord::Record expected = staterecord::encode(
        {toNormalised(kFreq, 7000.0), toNormalised(kAmount, -30.0), false, true});
    EXPECT_EQ(*saved, std::vector<std::uint8_t>(expected.begin(), expected.end()));
    {
        ClapOutputStream byteAtATime(1);
        ASSERT_TRUE(dav->state()->save(&dav->plugin(), byteAtATime.stream()));
        EXPECT_EQ(byteAtATime.bytes(), *saved);
        ClapOutputStream failing(SIZE_MAX, 10);
        EXPECT_FALSE(dav->state()->save(&dav->plugin(), failing.stream()));
    }

    auto other = make();
    const auto fresh = other->saveState();
    ASSERT_TRUE(fresh);
    std::vector<std::uint8_t> longer = *saved, wrongVersion = *saved, badSwitch = *saved, nanFreq = *saved;
    longer.push_back(0);
    wrongVersion[4] = 2;
    badSwitch[16] = 2;
    nanFreq[8] = 0x00, nanFreq[9] = 0x00, nanFreq[10] = 0xC0, nanFreq[11] = 0x7F;
    struct Damage {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    const Damage damages[] = {{"empty", {}},
                              {"short", std::vector<std::uint8_t>(saved->begin(), saved->end() - 1)},
                              {"long", longer},
                              {"another version", wrongVersion},
                              {"a switch at 2", badSwitch},
                              {"FREQ NaN", nanFreq},
                              {"garbage", std::vector<std::uint8_t>(18, 0xA5)}};
    for (const Damage& d : damages) {
        for (const std::size_t chunk : {std::size_t{1}, SIZE_MAX}) {
            EXPECT_FALSE(other->loadState(d.bytes, chunk)) << d.what;
            EXPECT_EQ(other->saveState(), fresh) << d.what << ": the instance changed";
        }
    }
    ClapInputStream failing(*saved, 4, 9);
    EXPECT_FALSE(other->state()->load(&other->plugin(), failing.stream()));
    EXPECT_EQ(other->saveState(), fresh);
    ASSERT_TRUE(other->loadState(*saved, 1));
    EXPECT_EQ(other->saveState(), saved);
    EXPECT_EQ(other->value(listen), 1.0);
}

TEST_F(ClapDav, NoLatencyAndTheTailTheVst3FaceReports) {
    for (const double rate : {8000.0, 44100.0, 48000.0, 96000.0, 768000.0}) {
        auto plugin = make();
        ASSERT_TRUE(plugin->activate(rate, 1, 4096)) << rate;
        EXPECT_EQ(plugin->latency()->get(&plugin->plugin()), 0u);
        EXPECT_EQ(plugin->tail()->get(&plugin->plugin()), tail::samplesAt(static_cast<float>(rate))) << rate;
        plugin->deactivate();
    }
    EXPECT_NEAR(dav->tail()->get(&dav->plugin()), 65800.0, 100.0) << "before activation, at 44.1 kHz";
}

TEST_F(ClapDav, RatesThatAreNoPositiveFiniteFloatAreRefused) {
    for (const double rate : {0.0, -44100.0, double{NAN}, HUGE_VAL, 1e300}) EXPECT_FALSE(dav->activate(rate, 1, 512)) << rate;
    EXPECT_TRUE(dav->activate(44100.0, 1, 512));
    EXPECT_FALSE(dav->activate(48000.0, 1, 512)) << "activated twice";
}

// A host indexes the five presets without an instance, under either
// factory identifier: bundled in the plug-in (no location), each named by
// its label, keyed by its slug, for Dav's identifier.
TEST_F(ClapDav, ThePresetsAreIndexedUnderBothFactoryIdentifiers) {
    for (const char* factoryId : {kPresetDiscoveryFactoryId, kPresetDiscoveryFactoryIdDraft}) {
        SCOPED_TRACE(factoryId);
        ClapPresetIndex index;
        std::string error;
        ASSERT_TRUE(indexPresets(*module(), factoryId, index, error)) << error;
        EXPECT_TRUE(index.errors.empty());
        ASSERT_EQ(index.providers.size(), 1u);
        ASSERT_EQ(index.locations.size(), 1u);
        EXPECT_EQ(index.locations[0].kind, std::uint32_t{kPresetLocationPlugin});
        EXPECT_FALSE(index.locations[0].hasLocation);
        EXPECT_EQ(index.locations[0].flags, std::uint32_t{kPresetIsFactoryContent});
        ASSERT_EQ(index.presets.size(), std::size(presets::kPresets));
        for (std::size_t i = 0; i < index.presets.size(); ++i) {
            const ClapPresetInfo& p = index.presets[i];
            EXPECT_EQ(p.name, presets::kPresets[i].label);
            EXPECT_EQ(p.loadKey, presets::kPresets[i].slug);
            EXPECT_EQ(p.description, presets::kPresets[i].comment);
            EXPECT_EQ(p.pluginAbis, std::vector<std::string>{"clap"});
            EXPECT_EQ(p.pluginIds, std::vector<std::string>{dav::clapface::kPluginId});
        }
    }
    const auto* load = static_cast<const PluginPresetLoad*>(dav->extension(kExtPresetLoad));
    EXPECT_FALSE(load->fromLocation(&dav->plugin(), kPresetLocationPlugin, nullptr, "no-such-preset"));
    EXPECT_FALSE(load->fromLocation(&dav->plugin(), kPresetLocationFile, "/tmp", presets::kPresets[0].slug));
    EXPECT_FALSE(load->fromLocation(&dav->plugin(), kPresetLocationPlugin, nullptr, nullptr));
    EXPECT_EQ(dav->value(freq), 5000.0) << "a refused preset changes nothing";
}

}  // namespace
