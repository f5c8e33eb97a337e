// Dav.vst3 through our VST 3 host, held to dav-render bit for bit: settings
// in Hz and dB (as hosts that set plain values give them) and as normalised
// values, at 44.1, 48 and 96 kHz and at every other rate, one instance
// moved between them; a mono file; and each preset chosen as a program.
#include <cfloat>
#include <cmath>

#include "effect/ParameterUnits.h"
#include "support/DavRenderRun.h"
#include "support/Vst3Fixture.h"

namespace {

using namespace dav::vst3;

// Hosts that set plain values (Ardour) get the normalised value from the
// controller; it must be the float the effect stores for that setting, so
// that a host keeping it as a float keeps it exactly, and the sound must be
// dav-render's for the same setting in the same units.
TEST_F(Vst3Dav, SoundsAsDavRenderForSettingsInHzAndDbAtEveryRate) {
    expectSoundsAsDavRender(kUserSettings, [&](const Channels& input, int rate, const UserSetting& s) {
        const ParamValue f = normalised(freq, s.hz), a = normalised(amount, s.db);
        EXPECT_EQ(f, units::freqValueForHz(s.hz));
        EXPECT_EQ(a, units::amountValueForDb(s.db));
        EXPECT_EQ(static_cast<double>(static_cast<float>(f)), f);
        EXPECT_EQ(static_cast<double>(static_cast<float>(a)), a);
        auto plugin = make();
        return run(*plugin, input, rate, {{freq, 0, f}, {amount, 0, a}});
    });
}

// A host that keeps plain values as floats (Ardour) hands 7205.3 Hz over as
// 7205.2998: the controller must read it as the 7205.3 a user typed, whose
// filters that float, taken as it stands, would miss; and a value read back
// as a float plain value sets the same sound again.
TEST_F(Vst3Dav, FloatPlainValuesSoundAsDavRenderForTheDecimalTyped) {
    const int rate = 48000;
    const Channels input = music(rate);
    const Channels expected = davRender(input, rate, "--freq 7205.3Hz --amount -33.3dB");
    const ParamValue f = normalised(freq, static_cast<float>(7205.3)), a = normalised(amount, static_cast<float>(-33.3));
    EXPECT_EQ(firstDifference(run(*dav, input, rate, {{freq, 0, f}, {amount, 0, a}}), expected), "");
    IEditController* c = dav->controller();
    const ParamValue again[] = {normalised(freq, static_cast<float>(c->normalizedParamToPlain(freq, f))),
                                normalised(amount, static_cast<float>(c->normalizedParamToPlain(amount, a)))};
    EXPECT_EQ(again[0], f);
    EXPECT_EQ(again[1], a);
    auto plugin = make();
    EXPECT_EQ(firstDifference(run(*plugin, input, rate, {{freq, 0, again[0]}, {amount, 0, again[1]}}), expected), "");
}

struct NormalisedSetting {
    double freq, amount;
    const char* options;
};
const NormalisedSetting kNormalisedSettings[] = {
    {0.3, 0.7, "--freq 0.3 --amount 0.7"},
    {0.0, 1.0, "--freq 0 --amount 1"},
    {1.0, 0.25, "--freq 1 --amount 0.25"},
    {0.123456789, 0.987654321, "--freq 0.123456789 --amount 0.987654321"},
};

// A normalised value a host sends as a double lands on the float nearest
// it, as dav-render's value typed as text does.
TEST_F(Vst3Dav, SoundsAsDavRenderForNormalisedSettingsAtEveryRate) {
    expectSoundsAsDavRender(kNormalisedSettings, [&](const Channels& input, int rate, const NormalisedSetting& s) {
        auto plugin = make();
        return run(*plugin, input, rate, {{freq, 0, s.freq}, {amount, 0, s.amount}});
    });
}
// Every rate the effect takes sounds as dav-render at that rate, one
// instance set up at each in turn, as a host moves a session between rates.
TEST_F(Vst3Dav, EveryRateSoundsAsDavRenderAndARateChangeTakesTheNewRate) {
    const std::vector<Change> setting = {{freq, 0, normalised(freq, 7321.0)}, {amount, 0, normalised(amount, -33.5)}};
    for (const int rate : kEveryRate) {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        const Channels input = music(rate);
        EXPECT_EQ(firstDifference(run(*dav, input, rate, setting),
                                  davRender(input, rate, "--freq 7321Hz --amount -33.5dB")),
                  "");
    }
}
// A mono file sounds as dav-render renders it: mono through a mono
// arrangement.
TEST_F(Vst3Dav, AMonoFileSoundsAsDavRenderRendersIt) {
    const int rate = 48000;
    const Channels mono = {music(rate)[0]};
    const std::vector<Change> setting = {{freq, 0, normalised(freq, 7000.0)}, {amount, 0, normalised(amount, -24.0)}};
    EXPECT_EQ(firstDifference(run(*dav, mono, rate, setting), davRender(mono, rate, "--freq 7000Hz --amount -24dB")),
              "");
}

// Each preset chosen through the program change sounds as dav-render's
// --preset: chosen by the controller before processing starts, and as a
// change of the program change in the first block, as Ardour sends it to
// the processor beside the controller's call.
TEST_F(Vst3Dav, EachPresetChosenAsAProgramSoundsAsDavRendersPreset) {
    Vst3ProgramList list;
    std::string error;
    ASSERT_TRUE(dav->programs(list, error)) << error;
    const int rate = 48000;
    const Channels input = music(rate);
    for (std::size_t i = 0; i < list.names.size(); ++i) {
        SCOPED_TRACE(list.names[i]);
        const ParamValue program = static_cast<float>(i) / 4.0f;
        const Channels expected = davRender(input, rate, "--preset '" + list.names[i] + "'");
        auto byController = make();
        ASSERT_EQ(byController->controller()->setParamNormalized(list.parameter, program), kResultOk);
        EXPECT_EQ(firstDifference(run(*byController, input, rate, {}), expected), "");
        auto byProcessor = make();
        EXPECT_EQ(firstDifference(run(*byProcessor, input, rate, {{list.parameter, 0, program}}), expected), "");
    }
}

}  // namespace
