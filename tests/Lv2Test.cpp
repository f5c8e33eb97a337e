// The LV2 face as a host drives it: through the module's descriptors only,
// each test that holds for both plug-ins run on Dav and on Dav Mono.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Lv2Host.h"
#include "effect/ParameterUnits.h"
#include "lv2/LevelMeter.h"
#include "support/Signals.h"

namespace {

using namespace lv2port;
using Plugin = Lv2Plugin;

const LV2_Descriptor* descriptor() { return lv2Descriptor(); }

// Every channel of one block through a fresh instance of `plugin`, on a
// fresh thread so that every call draws the same noise.
std::vector<float> rendered(int plugin, double rate, float freq, float amount, const StereoBuffer& music) {
    std::vector<float> result;
    inFreshThread([&] {
        Plugin p(rate, music.frames(), plugin);
        p.freq = freq, p.amount = amount;
        p.input(music);
        p.run();
        result = p.written();
    });
    return result;
}

float peakOf(const std::vector<float>& samples) {
    float peak = 0.0f;
    for (float x : samples) peak = std::max(peak, std::fabs(x));
    return peak;
}

std::string bundleText(const char* file) {
    std::string path = DAV_LV2_MODULE_PATH;
    std::ifstream in(path.substr(0, path.rfind('/') + 1) + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What dav.ttl says of one plug-in: from its subject to the next plug-in's.
std::string pluginText(int plugin) {
    const std::string ttl = bundleText("dav.ttl");
    const std::string subject = std::string("<") + lv2plugin::kPlugins[plugin].uri + ">\n\ta lv2:Plugin";
    const std::size_t from = ttl.find(subject);
    if (from == std::string::npos) return "";
    const std::size_t to = ttl.find("\ta lv2:Plugin", from + subject.size());
    return ttl.substr(from, to == std::string::npos ? to : ttl.rfind('<', to) - from);
}

class Lv2 : public Lv2EachPlugin {};
DAV_FOR_EACH_LV2_PLUGIN(Lv2);

// A number the bundle's description gives one control port, e.g. its
// "lv2:default"; NaN where the port does not give it.
double declared(const std::string& ttl, const std::string& symbol, const std::string& property) {
    const std::size_t port = ttl.find("lv2:symbol \"" + symbol + "\"");
    if (port == std::string::npos) return NAN;
    const std::size_t at = ttl.find(property + " ", port), next = ttl.find("lv2:symbol", port + 1);
    if (at == std::string::npos || at > next) return NAN;
    return std::strtod(ttl.c_str() + at + property.size(), nullptr);
}

// Hosts' sessions and presets name the plug-ins by these URIs: written
// here as well as in Lv2Plugins.h, so that neither changes unnoticed.
TEST(Lv2Module, TheModuleOffersItsTwoPluginsUnderTheirUris) {
    ASSERT_NE(descriptor(), nullptr) << dlerror();
    auto entry = reinterpret_cast<LV2_Descriptor_Function>(
        dlsym(dlopen(DAV_LV2_MODULE_PATH, RTLD_NOW | RTLD_LOCAL), "lv2_descriptor"));
    ASSERT_NE(entry(1), nullptr);
    EXPECT_STREQ(entry(0)->URI, "urn:dav:air-exciter");
    EXPECT_STREQ(entry(1)->URI, "urn:dav:air-exciter-mono");
    EXPECT_EQ(entry(2), nullptr);
    EXPECT_EQ(entry(UINT32_MAX), nullptr);
}

TEST_P(Lv2, MeaninglessRatesMakeNoInstance) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 1e300 and 1e-300 are no positive float, the effect's rate.
    for (double rate : {0.0, -48000.0, nan, std::numeric_limits<double>::infinity(), 1e300, 1e-300}) {
        const LV2_Descriptor* d = lv2Descriptor(plugin());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->instantiate(d, rate, "", nullptr), nullptr) << rate;
    }
}

// Controls outside their ranges (which a host should not send) or not
// numbers still give finite output.
TEST_P(Lv2, AnyControlValueGivesFiniteOutput) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    Plugin p(48000.0, 512, plugin());
    ASSERT_NE(p.handle, nullptr);
    p.input(musicLike(512, 1.0f));
    for (float freq : {5000.0f, 8000.0f, 0.0f, -1e9f, 1e9f, inf, -inf, nan})
        for (float amount : {-70.0f, -20.0f, 0.0f, 40.0f, -inf, nan}) {
            p.freq = freq, p.amount = amount;
            p.run();
            for (float x : p.written())
                ASSERT_TRUE(std::isfinite(x)) << "FREQ " << freq << " Hz, AMOUNT " << amount << " dB";
        }
}

// A host may hand the input buffers as outputs, and deactivate and activate
// an instance to start it anew: both as with a fresh instance and separate
// buffers. Each case runs on a fresh thread, whose noise sequence is fresh.
TEST_P(Lv2, InPlaceAndReactivatedRunsMatchAFreshInstance) {
    const StereoBuffer music = musicLike(1000, 0.8f);
    auto render = [&](bool inPlace, bool reactivate) {
        std::vector<float> result;
        inFreshThread([&] {
            Plugin p(96000.0, 1000, plugin());
            p.freq = 6500.0f, p.amount = -24.0f;
            if (reactivate) {  // a past to forget, on another instance, so the noise moves on alike
                p.input(musicLike(1000, 0.3f, 5));
                p.run();
                if (p.d->deactivate) p.d->deactivate(p.handle);
                p.d->activate(p.handle);
            } else {
                Plugin other(96000.0, 1000, plugin());
                other.input(musicLike(1000, 0.3f, 5));
                other.run();
            }
            p.input(music);
            if (inPlace) p.inPlace();
            p.run();
            result = p.written(inPlace);
        });
        return result;
    };
    const std::vector<float> fresh = render(false, false);
    EXPECT_EQ(render(true, false), fresh) << "in place";
    EXPECT_EQ(render(false, true), fresh) << "after deactivate and activate";
    EXPECT_NE(fresh, std::vector<float>(fresh.size(), 0.0f));
}

// The face holds its controls to the ranges the bundle shows hosts.
TEST_P(Lv2, TheBundleDeclaresTheRangesAndDefaultsTheControlsAreHeldTo) {
    const std::string ttl = pluginText(plugin());
    ASSERT_FALSE(ttl.empty());
    EXPECT_EQ(declared(ttl, "freq", "lv2:minimum"), units::kFreqLowHz);
    EXPECT_EQ(declared(ttl, "freq", "lv2:maximum"), units::kFreqHighHz);
    EXPECT_EQ(declared(ttl, "freq", "lv2:default"), units::kFreqDefaultHz);
    EXPECT_EQ(declared(ttl, "amount", "lv2:minimum"), units::kAmountOffDb);
    EXPECT_EQ(declared(ttl, "amount", "lv2:maximum"), units::kAmountLoudestDb);
    EXPECT_EQ(declared(ttl, "amount", "lv2:default"), units::kAmountDefaultDb);
}

// The index a port's description gives, read back from its symbol.
double declaredIndex(const std::string& ttl, const std::string& symbol) {
    const std::size_t port = ttl.find("lv2:symbol \"" + symbol + "\"");
    const std::size_t at = port == std::string::npos ? port : ttl.rfind("lv2:index ", port);
    if (at == std::string::npos || ttl.find("lv2:symbol", at) != port) return NAN;
    return std::strtod(ttl.c_str() + at + 10, nullptr);
}

// Hosts connect ports by the indices the bundle gives; the face reads them
// by its own. The units' symbols name FREQ and AMOUNT everywhere. Dav
// Mono's audio ports are "in" and "out", and it has no right channel.
TEST_P(Lv2, TheBundleDeclaresEachPortWhereTheFaceReadsIt) {
    const std::string ttl = pluginText(plugin());
    ASSERT_FALSE(ttl.empty());
    const bool mono = channels() == 1;
    const struct {
        const char* symbol;
        Port port;
    } ports[] = {{mono ? "in" : "in_l", kInLeft},  {"in_r", kInRight},
                 {mono ? "out" : "out_l", kOutLeft}, {"out_r", kOutRight},
                 {units::kFreq.symbol, kFreq},       {units::kAmount.symbol, kAmount},
                 {"enabled", kEnabled},              {"listen", kListen},
                 {"air_level", kAirLevel},           {"high_level", kHighLevel}};
    static_assert(sizeof ports / sizeof *ports == kCount, "a port the table does not name");
    std::uint32_t declaredPorts = 0;
    for (const auto& p : ports) {
        const std::uint32_t index = indexOn(channels(), p.port);
        if (index == kNone) {
            EXPECT_TRUE(std::isnan(declaredIndex(ttl, p.symbol))) << p.symbol;
            continue;
        }
        EXPECT_EQ(declaredIndex(ttl, p.symbol), index) << p.symbol;
        ++declaredPorts;
    }
    EXPECT_EQ(declaredPorts, countOn(channels()));
    std::size_t indices = 0;
    for (std::size_t at = ttl.find("lv2:index "); at != std::string::npos; at = ttl.find("lv2:index ", at + 1))
        ++indices;
    EXPECT_EQ(indices, countOn(channels())) << "a port the face does not read";
    EXPECT_EQ(declared(ttl, "enabled", "lv2:default"), 1.0);
    EXPECT_EQ(declared(ttl, "listen", "lv2:default"), 0.0);
    EXPECT_EQ(declared(ttl, "air_level", "lv2:minimum"), LevelMeter::kFloorDb);
    EXPECT_EQ(declared(ttl, "air_level", "lv2:maximum"), LevelMeter::kCeilingDb);
    EXPECT_EQ(declared(ttl, "high_level", "lv2:minimum"), LevelMeter::kFloorDb);
    EXPECT_EQ(declared(ttl, "high_level", "lv2:maximum"), LevelMeter::kCeilingDb);
}

// LV2 asks hosts to keep controls in the declared ranges; lv2apply, among
// others, does not. A value outside one acts as the nearest end and NaN as
// the default. Before, 29014 Hz and 6.6e34 Hz stalled the audio thread.
TEST_P(Lv2, ControlsOutsideTheirRangesActAsTheNearestEndAndNanAsTheDefault) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float freq, amount, heldFreq, heldAmount;
    };
    const Case cases[] = {
        {29014.0f, -30.0f, 8000.0f, -30.0f}, {6.6e34f, -30.0f, 8000.0f, -30.0f},
        {inf, -30.0f, 8000.0f, -30.0f},      {11000.0f, -30.0f, 8000.0f, -30.0f},
        {nan, -30.0f, 5000.0f, -30.0f},      {-inf, -30.0f, 5000.0f, -30.0f},
        {0.0f, -30.0f, 5000.0f, -30.0f},     {6500.0f, nan, 6500.0f, -70.0f},
        {6500.0f, 40.0f, 6500.0f, -20.0f},   {6500.0f, -inf, 6500.0f, -70.0f},
    };
    const StereoBuffer music = musicLike(2000, 0.8f);
    for (const Case& c : cases)
        EXPECT_EQ(rendered(plugin(), 48000.0, c.freq, c.amount, music),
                  rendered(plugin(), 48000.0, c.heldFreq, c.heldAmount, music))
            << "FREQ " << c.freq << " Hz, AMOUNT " << c.amount << " dB";
    // The ends sound apart, so each comparison above tells them apart.
    EXPECT_NE(rendered(plugin(), 48000.0, 8000.0f, -30.0f, music), rendered(plugin(), 48000.0, 5000.0f, -30.0f, music));
}

// A FREQ above the declared range once set a corner the filters ring at:
// 11 kHz at 44.1 kHz made a peak of 60 from a peak of 3.4.
TEST_P(Lv2, AFreqAboveTheRangeAddsNoMoreThanItsTop) {
    const StereoBuffer music = musicLike(44100, 3.4f);
    const std::vector<float> above = rendered(plugin(), 44100.0, 11000.0f, -20.0f, music);
    EXPECT_EQ(above, rendered(plugin(), 44100.0, 8000.0f, -20.0f, music));
    EXPECT_LT(peakOf(above), 2.0f * 3.4f);
}

// After deactivate and activate every control applies afresh, a NaN too,
// though the instance may hold the very same bits.
TEST_P(Lv2, AReactivatedInstanceTakesANanControlAsTheDefault) {
    const StereoBuffer music = musicLike(1000, 0.8f), past = musicLike(1000, 0.3f, 5);
    auto render = [&](bool nanAfterReactivating) {
        std::vector<float> result;
        inFreshThread([&] {
            Plugin p(48000.0, 1000, plugin());
            p.freq = 6500.0f, p.amount = -30.0f;
            if (nanAfterReactivating) {
                p.input(past);
                p.run();
                p.d->activate(p.handle);
                p.freq = std::numeric_limits<float>::quiet_NaN();
            } else {  // the same noise drawn by another instance
                Plugin other(48000.0, 1000, plugin());
                other.input(past);
                other.run();
                p.freq = 5000.0f;
            }
            p.input(music);
            p.run();
            result = p.out.left;
        });
        return result;
    };
    EXPECT_EQ(render(true), render(false));
}

}  // namespace
