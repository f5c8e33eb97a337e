// The CLAP declarations (clap/) as this platform lays them out: a host
// built from the interface's own headers reads each record's fields at
// these offsets, so a field out of place or of the wrong width here would
// be a plug-in every CLAP host misreads. The offsets are those of a C
// compiler's natural layout on an LP64 platform (Linux x64 and ARM64); the
// identifiers and values are the strings and numbers hosts send.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "clap/ClapAudioPorts.h"
#include "clap/ClapEntry.h"
#include "clap/ClapEvents.h"
#include "clap/ClapExtensions.h"
#include "clap/ClapParams.h"
#include "clap/ClapPlugin.h"
#include "clap/ClapPresetDiscovery.h"
#include "clap/ClapProcess.h"
#include "clap/ClapState.h"

namespace {

using namespace dav::clap;

// One row of a layout check: what the compiler gave beside what the interface demands. The same
// type serves both tables in the test below, so a row holds either a field's offset or a whole
// record's size.
struct Layout {
    const char* field;
    // In the size table, offset carries a sizeof instead.
    std::size_t offset, expected;
};

// The label comes from stringising both arguments and joining the literals, so a failure prints
// for example "EventHeader.time". The field must be a real member name, so renaming a member stops
// the build here until its row follows.
#define DAV_AT(type, field, expected) Layout{#type "." #field, offsetof(type, field), expected}

TEST(ClapInterface, RecordsAreLaidOutAsTheInterfaceLaysThemOut) {
    // With 4-byte pointers, fields after a pointer would sit elsewhere and correct declarations
    // would fail. The skip returns from this test alone; the identifiers below are still checked.
    if (sizeof(void*) != 8) GTEST_SKIP() << "the offsets below are an LP64 platform's";
    // Many of these numbers include padding. In EventParamValue the id at 16 ends at 20, but
    // cookie is a pointer and must start on a multiple of 8, hence 24. In ParamInfo, name at 16
    // and module at 272 leave 256 bytes for the name, and minValue at 1296 leaves 1024 for the
    // module. A changed width ahead of a listed field can therefore move every later row of that
    // record.
    const Layout layouts[] = {
        DAV_AT(PluginEntry, init, 16),          DAV_AT(PluginEntry, getFactory, 32),
        DAV_AT(PluginDescriptor, id, 16),       DAV_AT(PluginDescriptor, version, 64),
        DAV_AT(PluginDescriptor, features, 80), DAV_AT(Plugin, init, 16),
        DAV_AT(Plugin, reset, 64),              DAV_AT(Plugin, process, 72),
        DAV_AT(Plugin, onMainThread, 88),       DAV_AT(Host, hostData, 16),
        DAV_AT(Host, getExtension, 56),         DAV_AT(Host, requestCallback, 80),
        DAV_AT(PluginFactory, createPlugin, 16), DAV_AT(EventHeader, time, 4),
        DAV_AT(EventHeader, spaceId, 8),        DAV_AT(EventHeader, type, 10),
        DAV_AT(EventHeader, flags, 12),         DAV_AT(EventParamValue, paramId, 16),
        DAV_AT(EventParamValue, cookie, 24),    DAV_AT(EventParamValue, noteId, 32),
        DAV_AT(EventParamValue, portIndex, 36), DAV_AT(EventParamValue, key, 40),
        DAV_AT(EventParamValue, value, 48),     DAV_AT(EventParamMod, amount, 48),
        DAV_AT(InputEvents, get, 16),           DAV_AT(AudioBuffer, channelCount, 16),
        DAV_AT(AudioBuffer, constantMask, 24),  DAV_AT(Process, framesCount, 8),
        DAV_AT(Process, audioInputs, 24),       DAV_AT(Process, audioInputsCount, 40),
        DAV_AT(Process, inEvents, 48),          DAV_AT(Process, outEvents, 56),
        DAV_AT(AudioPortInfo, flags, 260),      DAV_AT(AudioPortInfo, portType, 272),
        DAV_AT(AudioPortInfo, inPlacePair, 280), DAV_AT(AudioPortsConfig, hasMainInput, 268),
        DAV_AT(AudioPortsConfig, mainInputChannelCount, 272), DAV_AT(AudioPortsConfig, mainInputPortType, 280),
        DAV_AT(AudioPortsConfig, hasMainOutput, 288), DAV_AT(AudioPortsConfig, mainOutputPortType, 296),
        DAV_AT(PluginAudioPortsConfig, select, 16), DAV_AT(ParamInfo, cookie, 8),
        DAV_AT(ParamInfo, name, 16),            DAV_AT(ParamInfo, module, 272),
        DAV_AT(ParamInfo, minValue, 1296),      DAV_AT(ParamInfo, defaultValue, 1312),
        DAV_AT(PluginParams, flush, 40),        DAV_AT(PluginState, load, 8),
        DAV_AT(PresetMetadataReceiver, beginPreset, 16), DAV_AT(PresetMetadataReceiver, addExtraInfo, 80),
        DAV_AT(PresetLocation, kind, 16),       DAV_AT(PresetLocation, location, 24),
        DAV_AT(PresetSoundpack, releaseTimestamp, 56), DAV_AT(PresetProviderDescriptor, id, 16),
        DAV_AT(PresetProvider, getMetadata, 32), DAV_AT(PresetIndexer, indexerData, 48),
        DAV_AT(PresetIndexer, getExtension, 80), DAV_AT(PresetDiscoveryFactory, create, 16),
    };
    // EXPECT rather than ASSERT, so one run lists all misplaced fields; several from one record
    // point to the first that moved.
    for (const Layout& l : layouts) EXPECT_EQ(l.offset, l.expected) << l.field;
    // Sizes cover what offsets cannot: the last field's width and any padding after it.
    // ParamInfo's defaultValue at 1312 plus an 8-byte double gives 1320. Size is also the stride
    // of an array, so a wrong one would misplace every element after the first.
    const Layout sizes[] = {{"EventParamValue", sizeof(EventParamValue), 56},
                            {"EventParamGesture", sizeof(EventParamGesture), 20},
                            {"Process", sizeof(Process), 64},
                            {"AudioBuffer", sizeof(AudioBuffer), 32},
                            {"Plugin", sizeof(Plugin), 96},
                            {"Host", sizeof(Host), 88},
                            {"PluginDescriptor", sizeof(PluginDescriptor), 88},
                            {"AudioPortInfo", sizeof(AudioPortInfo), 288},
                            {"AudioPortsConfig", sizeof(AudioPortsConfig), 304},
                            {"ParamInfo", sizeof(ParamInfo), 1320}};
    for (const Layout& l : sizes) EXPECT_EQ(l.offset, l.expected) << "sizeof " << l.field;
}

TEST(ClapInterface, IdentifiersAndValuesAreTheInterfacesOwn) {
    struct Text {
        const char* ours;
        const char* expected;
    };
    // The draft mark stands in a different place in the two draft identifiers, so neither can be
    // built from its stable form by one rule.
    const Text texts[] = {{kEntryName, "clap_entry"},
                          {kPluginFactoryId, "clap.plugin-factory"},
                          {kPresetDiscoveryFactoryId, "clap.preset-discovery-factory/2"},
                          {kPresetDiscoveryFactoryIdDraft, "clap.preset-discovery-factory/draft-2"},
                          {kExtAudioPorts, "clap.audio-ports"},
                          {kExtAudioPortsConfig, "clap.audio-ports-config"},
                          {kExtParams, "clap.params"},
                          {kExtState, "clap.state"},
                          {kExtLatency, "clap.latency"},
                          {kExtTail, "clap.tail"},
                          {kExtPresetLoad, "clap.preset-load/2"},
                          {kExtPresetLoadDraft, "clap.preset-load.draft/2"},
                          {kPortStereo, "stereo"},
                          {kPortMono, "mono"}};
    // STREQ compares characters; EXPECT_EQ on two const char pointers would compare addresses.
    for (const Text& t : texts) EXPECT_STREQ(t.ours, t.expected);
    // Value and modulation events must stay distinct: EventParamValue's value and EventParamMod's
    // amount both lie at offset 48, so only the type tells them apart.
    EXPECT_EQ(kEventParamValue, 5);
    EXPECT_EQ(kEventParamMod, 6);
    EXPECT_EQ(kProcessContinue, 1);
    EXPECT_EQ(kProcessSleep, 4);
    // Parameter flags are single bits joined with OR: a stepped, automatable bypass carries 1 + 16
    // + 32 = 49.
    EXPECT_EQ(kParamIsStepped, 1u);
    EXPECT_EQ(kParamIsBypass, 16u);
    EXPECT_EQ(kParamIsAutomatable, 32u);
    EXPECT_EQ(kPresetLocationPlugin, 1u);
    EXPECT_EQ(kInvalidId, 0xFFFFFFFFu);
    // CLAP's 0.x versions were development drafts, so one is refused however high its minor
    // number. The next line checks the other outcome, that our own version passes the test we
    // apply to others.
    EXPECT_FALSE(compatible(Version{0, 26, 0}));
    EXPECT_TRUE(compatible(kVersion));
}

}  // namespace
