// Drives the LV2 face through its descriptor as any host might, well
// behaved or not: an instance at any rate; ports connected, reconnected and
// left unconnected, outputs onto inputs (in place, crossed too), control
// ports onto shared cells (a meter onto a control too); runs of any block
// size up to a cap with any control values (NaN, infinities, huge), the
// bypass and listen switches among them; activate and deactivate in any
// order; the inline display drawn at any size between any of these, with
// or without a host that takes redraw requests. Under ASan and UBSan nothing may crash, report or stall
// (libFuzzer's -timeout); a run writes nothing but its outputs' first
// `frames` samples; a connected meter reads a finite level within its
// range after every run; and output is finite whenever the rate lies in
// 8..384 kHz and every block the instance took since it was made or last
// activated was finite and of sane size. The controls need no such
// condition: the face holds them to their ranges. Every input drives each
// plug-in of the module in turn, Dav and Dav Mono, whose ports the same
// choices reach where it has them (an input and an output, no right
// channel: choosing one connects an index past its last port).
#include <fuzzer/FuzzedDataProvider.h>
#include <lv2/core/lv2.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lv2/InlineDisplay.h"
#include "lv2/LevelMeter.h"
#include "lv2/Lv2Plugins.h"
#include "lv2/Lv2Ports.h"

namespace {

constexpr std::uint32_t kMaxFrames = 1024;
constexpr std::uint32_t kPortCount = lv2port::kCount;
constexpr std::uint32_t kFirstControl = lv2port::kFreq;  // the audio ports come first
constexpr int kCells = 6;
constexpr std::uint32_t kSentinel = 0x7fa5a5a5u;  // a NaN no processing makes

void check(bool condition) {
    if (!condition) __builtin_trap();
}

float fromBits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::uint32_t bitsOf(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Control values as hosts and users send them, and as no one should.
float anyControl(FuzzedDataProvider& data) {
    switch (data.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return data.ConsumeFloatingPointInRange<float>(-100.0f, 10000.0f);
    case 1: return fromBits(data.ConsumeIntegral<std::uint32_t>());  // NaNs, infinities, subnormals
    case 2: {
        static const float special[] = {5000.0f, 8000.0f, -70.0f, -20.0f, 29014.0f, 6.6e34f, 11000.0f,
                                        HUGE_VALF, -HUGE_VALF, NAN, 0.0f, -0.0f, 1.0f, -1.0f};
        return special[data.ConsumeIntegralInRange<std::size_t>(0, sizeof special / sizeof *special - 1)];
    }
    default: return data.ConsumeFloatingPoint<float>();
    }
}

double anyRate(FuzzedDataProvider& data) {
    switch (data.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return data.ConsumeFloatingPointInRange<double>(8000.0, 384000.0);
    case 1: {
        const std::uint64_t bits = data.ConsumeIntegral<std::uint64_t>();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    case 2: {
        static const double common[] = {44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 22050.0, 8000.0, 384000.0};
        return common[data.ConsumeIntegralInRange<std::size_t>(0, 7)];
    }
    default: return data.ConsumeFloatingPoint<double>();
    }
}

struct Host {
    explicit Host(int plugin) : d(lv2_descriptor(static_cast<std::uint32_t>(plugin))),
                                channels(lv2plugin::kPlugins[plugin].channels) {}
    const LV2_Descriptor* d;
    const int channels;
    LV2_Handle handle = nullptr;
    double rate = 0.0;
    bool clean = true;  // only sane blocks since made or activated
    // Audio buffers: the two the host fills, the two it reads back.
    std::vector<float> buffers[4] = {std::vector<float>(kMaxFrames), std::vector<float>(kMaxFrames),
                                     std::vector<float>(kMaxFrames), std::vector<float>(kMaxFrames)};
    float controls[kCells] = {5000.0f, -70.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    float* connected[kPortCount] = {};

    // A host that shows the picture takes redraw requests from run.
    int redraws = 0;
    inlinedisplay::InlineDisplayRequest request{this, [](void* h) { ++static_cast<Host*>(h)->redraws; }};
    LV2_Feature queueDraw{inlinedisplay::kQueueDrawUri, &request};
    const LV2_Feature* features[2] = {&queueDraw, nullptr};

    void instantiate(double r, bool showsPicture) {
        if (handle) d->cleanup(handle);
        rate = r;
        handle = d->instantiate(d, r, "", showsPicture ? features : nullptr);
        for (float*& p : connected) p = nullptr;
        clean = true;
    }

    // A port by its stereo index, wherever this plug-in has it.
    void connect(std::uint32_t port, float* where) {
        const std::uint32_t index = lv2port::indexOn(channels, static_cast<lv2port::Port>(port));
        d->connect_port(handle, index, where);
        if (index != lv2port::kNone) connected[port] = where;
    }
    bool has(std::uint32_t port) const {
        return lv2port::indexOn(channels, static_cast<lv2port::Port>(port)) != lv2port::kNone;
    }

    // An audio port onto nothing, its own buffer, or (an output) either input.
    void connectAudio(FuzzedDataProvider& data) {
        const std::uint32_t port = data.ConsumeIntegralInRange<std::uint32_t>(0, 3);
        const bool output = port >= 2;
        float* choices[] = {nullptr, buffers[port].data(), buffers[0].data(), buffers[1].data()};
        connect(port, choices[data.ConsumeIntegralInRange<int>(0, output ? 3 : 1)]);
    }

    // A control port, or one past the last, onto nothing or a control cell.
    void connectControl(FuzzedDataProvider& data) {
        const std::uint32_t port = data.ConsumeIntegralInRange<std::uint32_t>(kFirstControl, kPortCount - 1);
        const bool past = data.ConsumeIntegralInRange<int>(0, 7) == 0;
        const std::uint32_t index =
            past ? data.ConsumeIntegralInRange<std::uint32_t>(lv2port::countOn(channels), UINT32_MAX) : 0;
        const int cell = data.ConsumeIntegralInRange<int>(-1, kCells - 1);
        float* const where = cell < 0 ? nullptr : &controls[cell];
        if (past)
            d->connect_port(handle, index, where);
        else
            connect(port, where);
    }

    // The picture within the size asked for, every pixel of it readable.
    void render(FuzzedDataProvider& data) {
        const auto* display =
            static_cast<const inlinedisplay::InlineDisplayInterface*>(d->extension_data(inlinedisplay::kInterfaceUri));
        check(display != nullptr);
        // Mostly a strip's sizes; now and then any, which the face bounds.
        const bool any = data.ConsumeIntegralInRange<int>(0, 15) == 0;
        const std::uint32_t width =
            any ? data.ConsumeIntegral<std::uint32_t>() : data.ConsumeIntegralInRange<std::uint32_t>(0, 160);
        const std::uint32_t height =
            any ? data.ConsumeIntegral<std::uint32_t>() : data.ConsumeIntegralInRange<std::uint32_t>(0, 100);
        const inlinedisplay::Surface* surface = display->render(handle, width, height);
        if (!surface) return;
        check(surface->width > 0 && surface->height > 0 && static_cast<std::uint32_t>(surface->width) <= width &&
              static_cast<std::uint32_t>(surface->height) <= height && surface->stride >= 4 * surface->width);
        // Read, so that the address sanitizer sees any pixel outside the buffer.
        volatile unsigned char last = 0;
        for (int y = 0; y < surface->height; ++y) last = surface->data[y * surface->stride + 4 * surface->width - 1];
        (void)last;
    }

    void run(FuzzedDataProvider& data) {
        const std::uint32_t frames = data.ConsumeIntegralInRange<std::uint32_t>(0, kMaxFrames);
        const int kind = data.ConsumeIntegralInRange<int>(0, 3);
        bool sane = true;
        for (int b = 0; b < 4; ++b)
            for (std::uint32_t i = 0; i < kMaxFrames; ++i) buffers[b][i] = fromBits(kSentinel);
        for (std::uint32_t i = 0; i < frames; ++i) {
            float l = 0.0f, r = 0.0f;
            if (kind == 1) l = std::sin(0.3f * i), r = std::cos(0.05f * i);
            if (kind == 2 && data.remaining_bytes() >= 8)
                l = fromBits(data.ConsumeIntegral<std::uint32_t>()), r = anyControl(data);
            if (kind == 3) l = r = (i % 2) ? 1.0f : -1.0f;
            buffers[0][i] = l, buffers[1][i] = r;
            sane = sane && std::isfinite(l) && std::isfinite(r) && std::fabs(l) <= 1e4f && std::fabs(r) <= 1e4f;
        }
        const std::vector<float> before[2] = {buffers[0], buffers[1]};
        d->run(handle, frames);
        for (std::uint32_t port : {lv2port::kAirLevel, lv2port::kHighLevel})
            if (const float* meter = connected[port])
                check(*meter >= LevelMeter::kFloorDb && *meter <= LevelMeter::kCeilingDb);

        bool processed = true;
        for (std::uint32_t port = 0; port < 4; ++port) processed = processed && (!has(port) || connected[port]);
        // Where the outputs are: no other buffer, and no sample past the
        // block, may change.
        bool output[4] = {};
        for (std::uint32_t port = 2; port < 4; ++port)
            for (int b = 0; b < 4; ++b) output[b] = output[b] || (processed && connected[port] == buffers[b].data());
        for (int b = 0; b < 4; ++b)
            for (std::uint32_t i = 0; i < kMaxFrames; ++i) {
                const bool mayChange = output[b] && i < frames;
                if (!mayChange)
                    check(bitsOf(buffers[b][i]) == (b < 2 ? bitsOf(before[b][i]) : kSentinel));
            }
        if (!processed) return;
        clean = clean && sane;
        if (clean && rate >= 8000.0 && rate <= 384000.0)
            for (int b = 0; b < 4; ++b)
                for (std::uint32_t i = 0; output[b] && i < frames; ++i) check(std::isfinite(buffers[b][i]));
    }
};

void drive(int plugin, const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    Host host(plugin);
    check(host.d != nullptr);
    host.instantiate(anyRate(data), data.ConsumeBool());
    int pictures = 0;
    while (data.remaining_bytes() > 0) {
        const int op = data.ConsumeIntegralInRange<int>(0, 8);
        if (op == 0) {
            host.instantiate(anyRate(data), data.ConsumeBool());
            continue;
        }
        if (!host.handle) continue;
        switch (op) {
        case 1: host.connectAudio(data); break;
        case 2: host.connectControl(data); break;
        case 3: {
            const int cell = data.ConsumeIntegralInRange<int>(0, kCells - 1);
            host.controls[cell] = anyControl(data);
            break;
        }
        case 4:
            host.d->activate(host.handle);
            host.clean = true;
            break;
        case 5:
            if (host.d->deactivate) host.d->deactivate(host.handle);
            break;
        case 6: {
            const std::string uri = data.ConsumeRandomLengthString(40);
            check(uri == inlinedisplay::kInterfaceUri || host.d->extension_data(uri.c_str()) == nullptr);
            break;
        }
        case 7:
            // A few pictures an input: drawing costs more than a run, and
            // a few show any size between runs.
            if (++pictures <= 3) host.render(data);
            break;
        default: host.run(data); break;
        }
    }
    if (host.handle) host.d->cleanup(host.handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    check(lv2_descriptor(lv2plugin::kPluginCount) == nullptr);
    for (int plugin = 0; plugin < lv2plugin::kPluginCount; ++plugin) drive(plugin, bytes, size);
    return 0;
}
