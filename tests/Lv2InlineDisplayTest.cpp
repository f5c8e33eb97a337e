// The LV2 face's inline display as Ardour drives it, through lilv: the
// bundle declares it, render keeps to the sizes the host allows and to the
// surfaces it owns, the picture's bars follow the meters, redraws are asked
// for at most thirty times a second, and rendering while the audio thread
// runs is clean under the thread sanitizer (Lv2InlineDisplayThreading);
// each on Dav and on Dav Mono, whose picture is of its one channel.
#include <lilv/lilv.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Lv2Host.h"
#include "lv2/AirPicture.h"
#include "lv2/InlineDisplay.h"
#include "lv2/Lv2Ports.h"
#include "support/DavBundle.h"
#include "support/Signals.h"

namespace {

using namespace lv2port;
using inlinedisplay::Surface;

// The bundle as a host finds it, and one of its plug-ins.
struct World {
    explicit World(int plugin) : plugin(loadDavBundle(world, lv2plugin::kPlugins[plugin].uri)) {}
    ~World() { lilv_world_free(world); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin;
};

World& world(int plugin) {
    static World stereo(0), mono(1);
    return plugin == 0 ? stereo : mono;
}

// An instance as a host that shows the picture makes it: with its redraw
// request (counting the requests), every port connected, blocks of `block`.
struct Displayed {
    explicit Displayed(int plugin, double rate = 48000.0, std::size_t block = 256, bool withRequest = true)
        : in(block), out(block) {
        if (!world(plugin).plugin) return;
        const int channels = lv2plugin::kPlugins[plugin].channels;
        const LV2_Feature* features[] = {withRequest ? &requestFeature : nullptr, nullptr};
        instance = lilv_plugin_instantiate(world(plugin).plugin, rate, features);
        if (!instance) return;
        display = static_cast<const inlinedisplay::InlineDisplayInterface*>(
            lilv_instance_get_extension_data(instance, inlinedisplay::kInterfaceUri));
        float* controls[] = {&freq, &amount, &enabled, &listen, &airLevel, &highLevel};
        const Port controlPorts[] = {kFreq, kAmount, kEnabled, kListen, kAirLevel, kHighLevel};
        for (int i = 0; i < 6; ++i)
            lilv_instance_connect_port(instance, indexOn(channels, controlPorts[i]), controls[i]);
        const Port audioPorts[] = {kInLeft, kInRight, kOutLeft, kOutRight};
        float* audio[] = {in.left.data(), in.right.data(), out.left.data(), out.right.data()};
        for (int i = 0; i < 4; ++i)
            if (indexOn(channels, audioPorts[i]) != kNone)
                lilv_instance_connect_port(instance, indexOn(channels, audioPorts[i]), audio[i]);
        lilv_instance_activate(instance);
    }
    ~Displayed() {
        if (!instance) return;
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
    Displayed(const Displayed&) = delete;
    Displayed& operator=(const Displayed&) = delete;

    // `frames` of `signal` from `from` in blocks; silence past its end.
    void play(const StereoBuffer& signal, std::size_t from, std::size_t frames) {
        const std::size_t block = in.frames();
        for (std::size_t at = from; at < from + frames; at += block) {
            for (std::size_t i = 0; i < block; ++i) {
                in.left[i] = at + i < signal.frames() ? signal.left[at + i] : 0.0f;
                in.right[i] = at + i < signal.frames() ? signal.right[at + i] : 0.0f;
            }
            lilv_instance_run(instance, static_cast<std::uint32_t>(block));
        }
    }
    void play(const StereoBuffer& signal, std::size_t frames) { play(signal, 0, frames); }
    Surface* render(std::uint32_t width, std::uint32_t height) {
        return display->render(lilv_instance_get_handle(instance), width, height);
    }

    std::atomic<int> requests{0};
    inlinedisplay::InlineDisplayRequest request{
        this, [](void* handle) { static_cast<Displayed*>(handle)->requests.fetch_add(1, std::memory_order_relaxed); }};
    LV2_Feature requestFeature{inlinedisplay::kQueueDrawUri, &request};
    LilvInstance* instance = nullptr;
    const inlinedisplay::InlineDisplayInterface* display = nullptr;
    StereoBuffer in, out;
    float freq = 6500.0f, amount = -20.0f, enabled = 1.0f, listen = 0.0f, airLevel = 0.0f, highLevel = 0.0f;
};

std::uint32_t pixel(const Surface& s, int x, int y) {
    std::uint32_t p;
    std::memcpy(&p, s.data + static_cast<std::ptrdiff_t>(y) * s.stride + 4 * x, sizeof p);
    return p;
}

int count(const Surface& s, std::uint32_t colour, int fromX = 0) {
    int n = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = fromX; x < s.width; ++x) n += pixel(s, x, y) == colour;
    return n;
}

// The height of a bar: the most pixels of its colour in one column.
int barRows(const Surface& s, std::uint32_t colour) {
    int most = 0;
    for (int x = 0; x < s.width; ++x) {
        int rows = 0;
        for (int y = 0; y < s.height; ++y) rows += pixel(s, x, y) == colour;
        most = std::max(most, rows);
    }
    return most;
}

std::vector<unsigned char> bytesOf(const Surface& s) {
    return {s.data, s.data + static_cast<std::ptrdiff_t>(s.height) * s.stride};
}

constexpr std::size_t kSecond = 48000;

class Lv2InlineDisplay : public Lv2EachPlugin {};
DAV_FOR_EACH_LV2_PLUGIN(Lv2InlineDisplay);
class Lv2InlineDisplayThreading : public Lv2EachPlugin {};
DAV_FOR_EACH_LV2_PLUGIN(Lv2InlineDisplayThreading);

TEST_P(Lv2InlineDisplay, TheBundleDeclaresTheDisplayAndTheInstanceOffersIt) {
    ASSERT_NE(world(plugin()).plugin, nullptr);
    LilvNode* interface = lilv_new_uri(world(plugin()).world, inlinedisplay::kInterfaceUri);
    LilvNode* request = lilv_new_uri(world(plugin()).world, inlinedisplay::kQueueDrawUri);
    EXPECT_TRUE(lilv_plugin_has_extension_data(world(plugin()).plugin, interface));
    LilvNodes* optional = lilv_plugin_get_optional_features(world(plugin()).plugin);
    EXPECT_TRUE(lilv_nodes_contains(optional, request));
    lilv_nodes_free(optional);
    lilv_node_free(interface);
    lilv_node_free(request);

    Displayed plain(plugin(), 48000.0, 256, false);
    ASSERT_NE(plain.instance, nullptr);
    ASSERT_NE(plain.display, nullptr);
    EXPECT_EQ(lilv_instance_get_extension_data(plain.instance, "http://harrisonconsoles.com/lv2/inlinedisplay#in_gui"),
              nullptr);
    // A host without the redraw request may still ask for the picture,
    // which from then on follows the meters.
    ASSERT_NE(plain.render(120, 40), nullptr);
    plain.play(musicLike(kSecond, 0.8f), kSecond);
    Surface* s = plain.render(120, 40);
    ASSERT_NE(s, nullptr);
    EXPECT_GT(count(*s, airpicture::kAirBar), 0);
}

struct Size {
    std::uint32_t width, height;
};

// Within the host's limits at every size, the picture opaque (its
// premultiplied alpha full) and the same for the same state.
TEST_P(Lv2InlineDisplay, EverySizeKeepsToTheHostsLimits) {
    const Size sizes[] = {{1, 1}, {20, 20}, {120, 40}, {400, 60}, {60, 100000}, {300, 100000}, {100000, 30}};
    for (bool signal : {true, false}) {
        Displayed d(plugin());
        ASSERT_NE(d.display, nullptr);
        d.play(signal ? musicLike(2 * kSecond, 0.8f) : StereoBuffer(), 2 * kSecond);
        for (const Size& size : sizes) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) +
                         (signal ? ", signal" : ", silence"));
            Surface* s = d.render(size.width, size.height);
            ASSERT_NE(s, nullptr);
            ASSERT_NE(s->data, nullptr);
            EXPECT_GT(s->width, 0);
            EXPECT_GT(s->height, 0);
            EXPECT_LE(static_cast<std::uint32_t>(s->width), size.width);
            EXPECT_LE(static_cast<std::uint32_t>(s->height), size.height);
            EXPECT_GE(s->stride, 4 * s->width);
            // A level scale needs no more than a few hundred rows.
            EXPECT_LE(s->height, 400);
            int translucent = 0;
            for (int y = 0; y < s->height; ++y)
                for (int x = 0; x < s->width; ++x) translucent += pixel(*s, x, y) >> 24 != 0xFF;
            EXPECT_EQ(translucent, 0);
            const std::vector<unsigned char> first = bytesOf(*s);
            EXPECT_EQ(bytesOf(*d.render(size.width, size.height)), first);
        }
        // Nothing to draw into.
        EXPECT_EQ(d.render(0, 40), nullptr);
        EXPECT_EQ(d.render(40, 0), nullptr);
    }
}

// A smaller picture after a larger one is drawn into the same memory and
// writes nothing past its own rows (the address sanitizer watches the
// ends of each buffer); every pointer render returned stays readable, and
// unchanged once render has moved on to a larger buffer, until cleanup.
TEST_P(Lv2InlineDisplay, RenderWritesOnlyItsSurfaceAndKeepsEveryBufferItReturned) {
    Displayed d(plugin());
    ASSERT_NE(d.display, nullptr);
    d.play(musicLike(kSecond, 0.8f), kSecond);
    Surface* large = d.render(400, 60);
    ASSERT_NE(large, nullptr);
    unsigned char* const largeData = large->data;
    const std::vector<unsigned char> before = bytesOf(*large);
    const Surface* smaller = d.render(120, 40);
    ASSERT_NE(smaller, nullptr);
    const Surface small = *smaller;
    EXPECT_EQ(small.data, largeData) << "a smaller picture took new memory";
    const std::size_t smallEnd = static_cast<std::size_t>(small.height) * static_cast<std::size_t>(small.stride);
    ASSERT_LE(smallEnd, before.size());
    EXPECT_TRUE(std::equal(before.begin() + static_cast<std::ptrdiff_t>(smallEnd), before.end(), largeData + smallEnd));

    struct Returned {
        unsigned char* data;
        std::vector<unsigned char> bytes;
    };
    std::vector<Returned> returned;
    const Size growing[] = {{1, 1}, {20, 20}, {120, 40}, {400, 60}, {700, 80}, {1500, 100}, {2000, 100}};
    for (const Size& size : growing) {
        const Surface* s = d.render(size.width, size.height);
        ASSERT_NE(s, nullptr);
        for (Returned& r : returned)
            if (r.data == s->data) r.bytes.clear();  // drawn again: only its being readable counts
        returned.push_back({s->data, bytesOf(*s)});
    }
    d.play(musicLike(kSecond, 0.8f, 3), kSecond);
    for (const Returned& r : returned) {
        if (r.data == returned.back().data) continue;
        EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), r.data));
    }
}

// The address sanitizer sees past a buffer's end only where the picture
// fills its buffer exactly; render's buffers grow geometrically, so most
// pictures leave room after them. Drawn into the largest buffer, after the
// largest picture, each size leaves every byte after its own rows as the
// largest picture left it.
TEST_P(Lv2InlineDisplay, EverySizeWritesNothingAfterItsRows) {
    const Size sizes[] = {{1, 1}, {2, 2}, {20, 20}, {23, 23}, {24, 24}, {120, 40}, {400, 60}, {60, 100000},
                          {300, 100000}, {2047, 99}};
    for (bool signal : {true, false}) {
        Displayed d(plugin());
        ASSERT_NE(d.display, nullptr);
        d.play(signal ? musicLike(2 * kSecond, 0.8f) : StereoBuffer(), 2 * kSecond);
        const Surface* largest = d.render(100000, 100000);
        ASSERT_NE(largest, nullptr);
        ASSERT_EQ(largest->width, airpicture::kWidest);
        ASSERT_EQ(largest->height, airpicture::kTallest);
        unsigned char* const memory = largest->data;
        const std::vector<unsigned char> picture = bytesOf(*largest);
        for (const Size& size : sizes) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) +
                         (signal ? ", signal" : ", silence"));
            ASSERT_EQ(bytesOf(*d.render(100000, 100000)), picture);
            const Surface* s = d.render(size.width, size.height);
            ASSERT_NE(s, nullptr);
            ASSERT_EQ(s->data, memory);
            const auto end = static_cast<std::ptrdiff_t>(s->height) * s->stride;
            ASSERT_LE(end, static_cast<std::ptrdiff_t>(picture.size()));
            const auto changed = std::mismatch(picture.begin() + end, picture.end(), memory + end);
            EXPECT_EQ(changed.first, picture.end())
                << "byte " << changed.first - picture.begin() << " changed, after the surface's " << end;
        }
    }
}

// The bars follow the meters' outputs: the air's bar stands as many rows as the air_level port's reading gives on the
// picture's scale; louder air, a taller bar; a louder input, a taller bar
// of its high band; silence, no bars.
TEST_P(Lv2InlineDisplay, TheBarsFollowTheMeters) {
    struct Reading {
        float airDb, highDb;
        int airRows, highRows;
    };
    auto reading = [this](float amountDb, float level) {
        Displayed d(plugin());
        d.amount = amountDb;
        d.play(musicLike(2 * kSecond, level), 2 * kSecond);
        const Surface* s = d.render(120, 40);
        return Reading{d.airLevel, d.highLevel, barRows(*s, airpicture::kAirBar), barRows(*s, airpicture::kHighBar)};
    };
    const Reading quiet = reading(-40.0f, 0.05f), loud = reading(-20.0f, 0.05f), louder = reading(-20.0f, 0.15f);
    EXPECT_GT(loud.airRows, quiet.airRows);
    EXPECT_GT(louder.airRows, loud.airRows);
    EXPECT_GT(louder.highRows, loud.highRows);
    EXPECT_EQ(loud.highRows, quiet.highRows);  // the input's high band is the same
    auto rowsFor = [](double db) {
        return 40.0 * (db - airpicture::kShownFloorDb) / (airpicture::kShownTopDb - airpicture::kShownFloorDb);
    };
    for (const Reading& r : {quiet, loud, louder}) {
        EXPECT_NEAR(r.airRows, rowsFor(r.airDb), 0.51) << r.airDb << " dBFS";
        EXPECT_NEAR(r.highRows, rowsFor(r.highDb), 0.51) << r.highDb << " dBFS";
        EXPECT_GT(r.airRows, 0);
        EXPECT_LT(r.highRows, 40) << "the high band off the scale";
    }

    Displayed silent(plugin());
    silent.play(StereoBuffer(), 2 * kSecond);
    const Surface* s = silent.render(120, 40);
    EXPECT_EQ(count(*s, airpicture::kAirBar), 0);
    EXPECT_EQ(count(*s, airpicture::kHighBar), 0);
    EXPECT_EQ(count(*s, airpicture::kAirArea) + count(*s, airpicture::kAirEdge), 0);
}

// The last few seconds: after a second of music and three and a half of
// silence the bars are down, the history still shows the air.
TEST_P(Lv2InlineDisplay, TheHistoryKeepsTheLastSeconds) {
    Displayed d(plugin());
    d.amount = -40.0f;
    d.play(musicLike(kSecond, 0.8f), 9 * kSecond / 2);
    const Surface* s = d.render(400, 60);
    EXPECT_EQ(count(*s, airpicture::kAirBar), 0);
    EXPECT_GT(count(*s, airpicture::kAirEdge), 0);
    d.play(StereoBuffer(), 5 * kSecond);
    EXPECT_EQ(count(*d.render(400, 60), airpicture::kAirEdge), 0);
}

// The corner is written on the picture: two corners, the same silence,
// two pictures; a strip too narrow for the history still has its bars.
TEST_P(Lv2InlineDisplay, TheCornerIsOnThePicture) {
    std::vector<unsigned char> pictures[2];
    for (int i = 0; i < 2; ++i) {
        Displayed d(plugin());
        d.freq = i ? 8000.0f : 5000.0f;
        d.play(StereoBuffer(), kSecond);
        const Surface* s = d.render(120, 40);
        EXPECT_GT(count(*s, airpicture::kText), 20);
        pictures[i] = bytesOf(*s);
    }
    EXPECT_NE(pictures[0], pictures[1]);
    Displayed narrow(plugin());
    narrow.play(musicLike(kSecond, 0.8f), kSecond);
    for (std::uint32_t width : {1u, 2u, 5u, 20u})
        EXPECT_GT(count(*narrow.render(width, width), airpicture::kAirBar), 0) << width << " wide";
}

// A redraw asked for with each new slot of the history, at most thirty a
// second of audio whatever the blocks and the rate, and no more once the
// picture stands still.
TEST_P(Lv2InlineDisplay, RedrawsComeAtMostThirtyTimesASecondAndStopWhenThePictureStandsStill) {
    struct Case {
        double rate;
        std::size_t block;
    };
    for (const Case& c : {Case{48000.0, 64}, Case{48000.0, 8192}, Case{11025.0, 1}, Case{768000.0, 4096},
                          Case{8000.0, 1000}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, blocks of " + std::to_string(c.block));
        Displayed d(plugin(), c.rate, c.block);
        const auto second = static_cast<std::size_t>(c.rate);
        const double seconds = c.block == 1 ? 2.0 : 6.0;
        const auto frames = static_cast<std::size_t>(seconds * c.rate);
        d.play(musicLike(frames, 0.8f), frames);
        const int playing = d.requests.load();
        EXPECT_LE(playing, static_cast<int>(30.0 * seconds) + 1);
        EXPECT_GE(playing, static_cast<int>(std::min(c.rate / c.block, 30.0) * seconds * 0.9));
        // Silence: the meters fall to the floor and the history fills with
        // it within a few seconds; then nothing changes.
        d.play(StereoBuffer(), 12 * second);
        const int fallen = d.requests.load();
        d.play(StereoBuffer(), 3 * second);
        EXPECT_EQ(d.requests.load(), fallen);
        d.freq = 7000.0f;  // a new corner to show
        d.play(StereoBuffer(), second);
        EXPECT_GT(d.requests.load(), fallen);
    }
}

// The host's GUI thread renders while the audio thread runs, with FREQ
// automated and the picture growing and shrinking: no data race for the
// thread sanitizer, a picture within bounds every time.
TEST_P(Lv2InlineDisplayThreading, RenderingWhileTheAudioThreadRunsIsClean) {
    Displayed d(plugin(), 48000.0, 128);
    ASSERT_NE(d.display, nullptr);
    const StereoBuffer music = musicLike(kSecond, 0.8f);
    // The audio thread plays the music once, and on (from its start again)
    // until the GUI thread has drawn forty pictures, so that the two
    // overlap however the threads are scheduled.
    std::atomic<int> renders{0};
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (std::size_t block = 0; block * 128 < music.frames() || renders.load() < 40; ++block) {
            d.freq = 5000.0f + static_cast<float>(block % 31) * 100.0f;
            d.play(music, block * 128 % music.frames(), 128);
        }
        done.store(true);
    });
    const Size sizes[] = {{40, 40}, {400, 60}, {120, 40}, {1000, 100}, {20, 20}};
    while (!done.load()) {
        const Size& size = sizes[renders.load() % 5];
        const Surface* s = d.render(size.width, size.height);
        if (!s) {
            ADD_FAILURE() << "no picture at " << size.width << " x " << size.height;
            renders.store(40);  // lets the audio thread end
            break;
        }
        EXPECT_LE(static_cast<std::uint32_t>(s->width), size.width);
        EXPECT_LE(static_cast<std::uint32_t>(s->height), size.height);
        renders.fetch_add(1);
    }
    audio.join();
    EXPECT_GE(renders.load(), 40);
    EXPECT_GT(d.requests.load(), 0);
}

}  // namespace
