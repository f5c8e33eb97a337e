// Drives an LV2 plug-in through lilv as a host's audio thread does, every
// call watched (Watch.h): run first, on a thread that has made no call
// before, then blocks of 1 to 4096 frames, each with its buffers connected
// afresh and every control input moved (through its range, and now and then
// to any float a host may send), the control outputs (meters) read after
// each run, at 44.1 and 96 kHz. It offers the inline display's redraw
// request, as Ardour does, so that run keeps the picture's history and asks
// for redraws as in a mixer strip: those requests must come, and be as
// free of allocation and waiting as the rest.
// Usage (with RealtimeWatch preloaded, LV2_PATH set): realtime_lv2_host URI
#include <lilv/lilv.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "lv2/InlineDisplay.h"
#include "realtime/Watch.h"

namespace {

constexpr int kMostFrames = 4096;

// The features this host offers a plug-in, as a host builds the list it
// passes to instantiate: add() one for each extension the host implements.
class HostFeatures {
public:
    void add(const char* uri, void* data) { features_.push_back(std::make_unique<LV2_Feature>(LV2_Feature{uri, data})); }
    // Null-terminated, valid while this object lives and nothing is added.
    const LV2_Feature* const* list() {
        pointers_.clear();
        for (const auto& f : features_) pointers_.push_back(f.get());
        pointers_.push_back(nullptr);
        return pointers_.data();
    }

private:
    std::vector<std::unique_ptr<LV2_Feature>> features_;
    std::vector<const LV2_Feature*> pointers_;
};

struct Port {
    std::uint32_t index;
    bool audio, input;
    float lowest, highest, fallback;
};

std::vector<Port> portsOf(LilvWorld* world, const LilvPlugin* plugin) {
    LilvNode* audio = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
    LilvNode* input = lilv_new_uri(world, LILV_URI_INPUT_PORT);
    const std::uint32_t count = lilv_plugin_get_num_ports(plugin);
    std::vector<float> lowest(count), highest(count), fallback(count);
    lilv_plugin_get_port_ranges_float(plugin, lowest.data(), highest.data(), fallback.data());
    std::vector<Port> ports;
    for (std::uint32_t i = 0; i < count; ++i) {
        const LilvPort* p = lilv_plugin_get_port_by_index(plugin, i);
        ports.push_back({i, lilv_port_is_a(plugin, p, audio), lilv_port_is_a(plugin, p, input),
                         std::isnan(lowest[i]) ? 0.0f : lowest[i], std::isnan(highest[i]) ? 1.0f : highest[i],
                         std::isnan(fallback[i]) ? 0.0f : fallback[i]});
    }
    lilv_node_free(audio);
    lilv_node_free(input);
    return ports;
}

// The value a control takes before block `block`: through its range mostly,
// and every seventh block for one port in turn, any float at all.
float controlValue(const Port& port, int block) {
    if (block % 7 == 6 && static_cast<std::uint32_t>(block / 7) % 8 == port.index % 8)
        return kHostValues[static_cast<std::size_t>(block / 7) % std::size(kHostValues)];
    const float steps[] = {0.0f, 1.0f, 0.5f, 0.25f, 0.9f, 0.1f, 0.75f};
    return port.lowest + (port.highest - port.lowest) * steps[(block + port.index) % std::size(steps)];
}

void runAudioThread(Watch& watch, LilvInstance* instance, const std::vector<Port>& ports) {
    std::vector<std::vector<float>> buffers;
    std::vector<float> controls(ports.size());
    for (const Port& port : ports) {
        controls[port.index] = port.fallback;
        if (port.audio) {
            std::vector<float> b(kMostFrames);
            for (int i = 0; i < kMostFrames; ++i)
                b[i] = port.input ? static_cast<float>(0.5 * std::sin(0.05 * i + port.index) + 0.1 * std::sin(1.9 * i))
                                  : 0.0f;
            buffers.push_back(std::move(b));
        }
    }
    // Each block's buffers from a moving offset, as a host's ring of
    // buffers hands them: connected again before each run.
    auto connect = [&](int offset) {
        std::size_t audio = 0;
        for (const Port& port : ports) {
            void* where = port.audio ? static_cast<void*>(buffers[audio++].data() + offset)
                                     : static_cast<void*>(&controls[port.index]);
            watch.watched([&] { lilv_instance_connect_port(instance, port.index, where); });
        }
    };
    // The thread's first call, with nothing before it: every port was
    // connected on the thread that made the instance.
    watch.watched([&] { lilv_instance_run(instance, kMostFrames); });

    int sizes[40];
    const int count = blockSizes(sizes);
    for (int b = 0; b < count; ++b) {
        for (const Port& port : ports)
            if (!port.audio && port.input) controls[port.index] = controlValue(port, b);
        connect(b % 2 == 0 ? 0 : kMostFrames - sizes[b]);
        watch.watched([&] { lilv_instance_run(instance, static_cast<std::uint32_t>(sizes[b])); });
        for (const Port& port : ports)
            if (!port.audio && !port.input && !std::isfinite(controls[port.index]))
                return watch.fail("a control output (a meter) not finite");
    }
}

}  // namespace

int main(int argc, char** argv) {
    Watch watch("realtime_lv2_host");
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s URI\n", argv[0]);
        return 2;
    }
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, argv[1]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
    if (!plugin) {
        std::fprintf(stderr, "no plug-in %s on LV2_PATH\n", argv[1]);
        return 2;
    }
    const std::vector<Port> ports = portsOf(world, plugin);
    HostFeatures features;
    // A host's request for a redraw only notes it, for its GUI thread.
    static std::atomic<int> redraws{0};
    inlinedisplay::InlineDisplayRequest redraw{nullptr, [](void*) { redraws.fetch_add(1, std::memory_order_relaxed); }};
    features.add(inlinedisplay::kQueueDrawUri, &redraw);
    // Kept to the end, so that the report's stacks can name the plug-in's
    // library, still loaded.
    std::vector<LilvInstance*> instances;
    for (double rate : {44100.0, 96000.0}) {
        LilvInstance* instance = lilv_plugin_instantiate(plugin, rate, features.list());
        if (!instance) {
            std::fprintf(stderr, "%s cannot be instantiated\n", argv[1]);
            return 2;
        }
        // Connected, activated, as a host prepares an instance before its
        // audio thread takes it.
        std::vector<float> cells(ports.size()), audio(kMostFrames * ports.size());
        for (const Port& port : ports)
            lilv_instance_connect_port(instance, port.index,
                                       port.audio ? &audio[port.index * kMostFrames] : &cells[port.index]);
        lilv_instance_activate(instance);
        Watch::onFreshThread([&] { runAudioThread(watch, instance, ports); });
        lilv_instance_deactivate(instance);
        instances.push_back(instance);
    }
    if (redraws.load() == 0) watch.fail("run asked for no redraw: the picture was never kept");
    const int status = watch.finish();
    for (LilvInstance* instance : instances) lilv_instance_free(instance);
    lilv_world_free(world);
    return status;
}
