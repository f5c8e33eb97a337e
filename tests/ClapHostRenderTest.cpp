// Dav.clap through our CLAP host, held to dav-render bit for bit: settings
// in Hz and dB as CLAP hosts set them (plain values), at 44.1, 48 and 96 kHz
// and every other rate, one instance moved between them; mono through the
// mono configuration; each route of a setting (a flush before activation
// and on the audio thread, a restored state, a preset); bypass and listen;
// and events inside a block, each applied from its own sample, as the same
// events at the start of blocks split there.
#include <cmath>

#include "effect/Presets.h"
#include "host/ClapPresetIndex.h"
#include "support/ClapFixture.h"
#include "support/DavRenderRun.h"

namespace {

using namespace dav::clap;

TEST_F(ClapDav, SoundsAsDavRenderForSettingsInHzAndDbAt441And48And96k) {
    expectSoundsAsDavRender(kUserSettings, [&](const Channels& input, int rate, const UserSetting& s) {
        auto plugin = make();
        return run(*plugin, input, rate, {{freq, 0, s.hz}, {amount, 0, s.db}});
    });
}

// One instance activated at each rate in turn, as a host moves a session.
TEST_F(ClapDav, EveryRateSoundsAsDavRenderAndAnActivationTakesTheNewRate) {
    const std::vector<ClapChange> setting = {{freq, 0, 7321.0}, {amount, 0, -33.5}};
    for (const int rate : kEveryRate) {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        const Channels input = music(rate);
        EXPECT_EQ(firstDifference(run(*dav, input, rate, setting),
                                  davRender(input, rate, "--freq 7321Hz --amount -33.5dB")),
                  "");
    }
}

// The mono configuration: a mono file as dav-render renders it, which is
// the left of stereo given the same input on both channels.
TEST_F(ClapDav, TheMonoConfigurationSoundsAsDavRenderAndAsTheLeftOfStereo) {
    const int rate = 48000;
    const Channels mono = {music(rate)[0]};
    const std::vector<ClapChange> setting = {{freq, 0, 7000.0}, {amount, 0, -24.0}};
    const Channels ours = run(*dav, mono, rate, setting);
    EXPECT_EQ(firstDifference(ours, davRender(mono, rate, "--freq 7000Hz --amount -24dB")), "");
    auto plugin = make();
    const Channels both = run(*plugin, {mono[0], mono[0]}, rate, setting);
    EXPECT_EQ(firstDifference(ours, {both[0]}), "");
}

// Every way a host hands a setting over sounds as the setting sent with the
// first block, as dav-render renders it: a flush must draw nothing from the
// noise generator, whether on the main thread before activation or on the
// audio thread before the first block; a state saved by an instance that
// was set must set a fresh one; one buffer for input and output and any
// block sizes must not matter.
TEST_F(ClapDav, EveryRouteOfASettingSoundsAsDavRender) {
    const int rate = 48000;
    const Channels input = music(rate);
    const Channels reference = davRender(input, rate, "--freq 6500Hz --amount -26dB");
    const std::vector<ClapChange> setting = {{freq, 0, 6500.0}, {amount, 0, -26.0}};
    ClapEventList events;
    ASSERT_TRUE(events.addValue(freq, 0, 6500.0));
    ASSERT_TRUE(events.addValue(amount, 0, -26.0));

    EXPECT_EQ(firstDifference(run(*dav, input, rate, setting), reference), "") << "events with the first block";
    {
        auto plugin = make();
        plugin->flush(events.input());
        EXPECT_EQ(firstDifference(run(*plugin, input, rate, {}), reference), "") << "flushed before activation";
    }
    {
        auto plugin = make();
        ClapRunOptions options;
        options.first = [&] { plugin->flush(events.input()); };
        EXPECT_EQ(firstDifference(run(*plugin, input, rate, {}, options), reference), "")
            << "flushed on the audio thread";
    }
    {
        auto source = make();
        run(*source, input, rate, setting);
        const auto state = source->saveState();
        ASSERT_TRUE(state);
        auto plugin = make();
        ASSERT_TRUE(plugin->loadState(*state, 1));
        EXPECT_EQ(firstDifference(run(*plugin, input, rate, {}), reference), "") << "a state restored";
    }
    {
        auto plugin = make();
        ClapRunOptions options;
        options.inPlace = true;
        EXPECT_EQ(firstDifference(run(*plugin, input, rate, setting, options), reference), "") << "in place";
    }
    for (const auto& blocks : std::vector<std::vector<std::uint32_t>>{{1}, {7, 1000, 3}, {4096}, {511, 513}}) {
        auto plugin = make();
        ClapRunOptions options;
        options.blocks = blocks;
        EXPECT_EQ(firstDifference(run(*plugin, input, rate, setting, options), reference), "")
            << "blocks from " << blocks[0];
    }
}

// Each preset a host indexes, loaded by the key its metadata gave through
// the preset-load extension under either identifier, sounds as dav-render's
// --preset of the name it was listed by, and the host hears that the
// values changed.
TEST_F(ClapDav, EachPresetSoundsAsDavRendersPreset) {
    const int rate = 44100;
    const Channels input = music(rate);
    ClapPresetIndex index;
    std::string error;
    ASSERT_TRUE(indexPresets(*module(), kPresetDiscoveryFactoryId, index, error)) << error;
    ASSERT_EQ(index.presets.size(), std::size(presets::kPresets));
    for (const ClapPresetInfo& preset : index.presets) {
        for (const char* id : {kExtPresetLoad, kExtPresetLoadDraft}) {
            SCOPED_TRACE(preset.name + " through " + id);
            auto plugin = make();
            const auto* load = static_cast<const PluginPresetLoad*>(plugin->extension(id));
            ASSERT_NE(load, nullptr);
            const int rescans = context().rescans();
            ASSERT_TRUE(load->fromLocation(&plugin->plugin(), kPresetLocationPlugin, nullptr, preset.loadKey.c_str()));
            EXPECT_EQ(context().rescans(), rescans + 1);
            EXPECT_EQ(context().lastRescanFlags(), std::uint32_t{kParamRescanValues});
            EXPECT_EQ(firstDifference(run(*plugin, input, rate, {}),
                                      davRender(input, rate, "--preset '" + preset.name + "'")),
                      "");
        }
    }
}

// Bypass on from the first block gives the input itself; listen gives what
// dav-render's --air-only writes.
TEST_F(ClapDav, BypassGivesTheInputAndListenTheAirAlone) {
    const int rate = 48000;
    const Channels input = music(rate);
    EXPECT_EQ(firstDifference(run(*dav, input, rate, {{freq, 0, 6000.0}, {amount, 0, -22.0}, {bypass, 0, 1.0}}), input),
              "");
    auto plugin = make();
    EXPECT_EQ(firstDifference(run(*plugin, input, rate, {{freq, 0, 6000.0}, {amount, 0, -22.0}, {listen, 0, 1.0}}),
                              davRender(input, rate, "--freq 6000Hz --amount -22dB --air-only")),
              "");
}

// Events inside blocks of 512 apply each from its own sample: the run is
// the one whose blocks are split at the events' frames with each event at
// its block's start, whatever else the blocks hold. The bypass's fade and
// listen's mix start mid-block too.
TEST_F(ClapDav, EventsInsideABlockApplyFromTheirOwnSample) {
    const int rate = 44100;
    const Channels input = music(rate);
    const std::vector<ClapChange> automation = {
        {freq, 0, 5000.0},   {amount, 0, -20.0},  {freq, 300, 7500.0}, {amount, 301, -35.0},
        {bypass, 777, 1.0},  {bypass, 1900, 0.0}, {listen, 2500, 1.0}, {freq, 2500, 6100.0},
        {listen, 4000, 0.0}, {amount, 5119, -70.0}, {amount, 5120, -28.0}};
    const Channels inside = run(*dav, input, rate, automation);
    // Blocks that end where each event's frame is, then 512 again.
    std::vector<std::uint32_t> split;
    std::int64_t at = 0;
    for (const std::int64_t frame : {300, 301, 777, 1900, 2500, 4000, 5119, 5120}) {
        split.push_back(static_cast<std::uint32_t>(frame - at));
        at = frame;
    }
    split.push_back(512);
    auto plugin = make();
    ClapRunOptions options;
    options.blocks = split;
    const Channels atStarts = run(*plugin, input, rate, automation, options);
    EXPECT_EQ(firstDifference(inside, atStarts), "");
    // And the automation did something: the run differs from one without
    // its later events.
    auto steady = make();
    EXPECT_NE(firstDifference(inside, run(*steady, input, rate, {{freq, 0, 5000.0}, {amount, 0, -20.0}})), "");
}

}  // namespace
