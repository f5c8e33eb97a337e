// Dav.clap beside Dav.vst3, each through our host for it: the same
// automation, points inside blocks of every parameter, sent to the VST 3
// face as the normalised values its controller gives the plain ones and to
// the CLAP face as those plain values, must give the same bits, in stereo
// and in mono, so that a session moved between the two formats sounds the
// same.
#include "effect/HostParameters.h"
#include "support/ClapFixture.h"
#include "support/Vst3Fixture.h"

namespace {

// The VST 3 host's fixture, its module and its run used from the CLAP one.
struct Vst3Side : Vst3Dav {
    using Vst3Dav::effectClass;
    using Vst3Dav::module;
    using Vst3Dav::run;
    using Vst3Dav::SetUpTestSuite;
    using Vst3Dav::TearDownTestSuite;
    static Vst3HostApplication& host() { return application(); }
};

class ClapBesideVst3 : public ClapDav {
protected:
    static void SetUpTestSuite() {
        ClapDav::SetUpTestSuite();
        Vst3Side::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        Vst3Side::TearDownTestSuite();
        ClapDav::TearDownTestSuite();
    }
};

struct Point {
    hostparameters::Parameter parameter;
    std::int64_t frame;
    double plain;
};

TEST_F(ClapBesideVst3, TheSameAutomationSoundsTheSameInBothFormats) {
    using namespace hostparameters;
    ASSERT_NE(Vst3Side::module(), nullptr);
    const Point automation[] = {{kFreq, 0, 5600.0},    {kAmount, 0, -27.0},   {kFreq, 130, 7300.0},
                                {kAmount, 131, -41.5}, {kBypass, 900, 1.0},   {kBypass, 2100, 0.0},
                                {kListen, 3000, 1.0},  {kAmount, 3000, -22.2}, {kListen, 4400, 0.0},
                                {kFreq, 6000, 5000.0}, {kAmount, 7777, -70.0}, {kAmount, 8191, -20.0}};
    const dav::clap::Id clapIds[] = {freq, amount, bypass, listen};
    for (const int rate : {44100, 96000}) {
        for (const std::size_t channels : {std::size_t{2}, std::size_t{1}}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " channels");
            Channels input = music(rate);
            input.resize(channels);
            std::vector<ClapChange> clapChanges;
            std::vector<Change> vst3Changes;
            for (const Point& p : automation) {
                clapChanges.push_back({clapIds[p.parameter], p.frame, p.plain});
                vst3Changes.push_back({idOf(p.parameter), p.frame, toNormalised(p.parameter, p.plain)});
            }
            auto clap = make();
            const Channels ours = run(*clap, input, rate, clapChanges);
            std::string error;
            auto vst3 = Vst3Plugin::create(*Vst3Side::module(), Vst3Side::effectClass(), &Vst3Side::host(), error);
            ASSERT_NE(vst3, nullptr) << error;
            ASSERT_EQ(vst3->initialize(), dav::vst3::kResultOk);
            const Channels theirs = Vst3Side::run(*vst3, input, rate, vst3Changes);
            EXPECT_EQ(firstDifference(ours, theirs), "");
        }
    }
}

}  // namespace
