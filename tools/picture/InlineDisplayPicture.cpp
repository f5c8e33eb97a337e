// Draws the LV2 face's inline display for a sound file, as Ardour would
// show it in a mixer strip when the file has played through Dav: the
// bundle found through lilv, the file run through an instance in blocks
// of 256 frames, the picture rendered at each size asked for and written
// as a binary PPM (the picture is opaque, so its premultiplied ARGB is
// plain RGB). scripts/inline-display.sh turns them into docs' PNG.
//
// Usage: dav-inline-picture BUNDLE_DIR IN.wav FREQ_HZ AMOUNT_DB WIDTHxHEIGHT... OUT_PREFIX
// writes OUT_PREFIX-WIDTHxHEIGHT.ppm for each size.
#include <lilv/lilv.h>
#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lv2/InlineDisplay.h"
#include "lv2/Lv2Ports.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "dav-inline-picture: %s\n", message.c_str());
    return 1;
}

bool writePpm(const std::string& path, const inlinedisplay::Surface& s) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", s.width, s.height);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            std::uint32_t p;
            std::memcpy(&p, s.data + static_cast<std::ptrdiff_t>(y) * s.stride + 4 * x, sizeof p);
            const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                          static_cast<unsigned char>(p)};
            std::fwrite(rgb, 1, 3, f);
        }
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) return fail("usage: BUNDLE_DIR IN.wav FREQ_HZ AMOUNT_DB WIDTHxHEIGHT... OUT_PREFIX");
    const std::string bundleDir = std::string(argv[1]) + "/", prefix = argv[argc - 1];
    float freq = std::strtof(argv[3], nullptr), amount = std::strtof(argv[4], nullptr);

    SF_INFO info{};
    SNDFILE* file = sf_open(argv[2], SFM_READ, &info);
    if (!file || info.channels != 2) return fail(std::string("cannot read a stereo file from ") + argv[2]);
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames) * 2);
    sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);

    LilvWorld* world = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, bundleDir.c_str());
    lilv_world_load_bundle(world, bundle);
    lilv_node_free(bundle);
    LilvNode* uri = lilv_new_uri(world, "urn:dav:air-exciter");
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
    if (!plugin) return fail("no Dav in " + bundleDir);
    // A redraw request, as Ardour gives; the picture is drawn once, at the end.
    inlinedisplay::InlineDisplayRequest request{nullptr, [](void*) {}};
    LV2_Feature requestFeature{inlinedisplay::kQueueDrawUri, &request};
    const LV2_Feature* features[] = {&requestFeature, nullptr};
    LilvInstance* instance = lilv_plugin_instantiate(plugin, info.samplerate, features);
    if (!instance) return fail("Dav makes no instance");
    const auto* display = static_cast<const inlinedisplay::InlineDisplayInterface*>(
        lilv_instance_get_extension_data(instance, inlinedisplay::kInterfaceUri));
    if (!display) return fail("Dav offers no inline display");

    using namespace lv2port;
    constexpr std::size_t kBlock = 256;
    float in[2][kBlock], out[2][kBlock], enabled = 1.0f, listen = 0.0f, airLevel = 0.0f, highLevel = 0.0f;
    float* controls[] = {&freq, &amount, &enabled, &listen, &airLevel, &highLevel};
    const Port controlPorts[] = {kFreq, kAmount, kEnabled, kListen, kAirLevel, kHighLevel};
    for (int i = 0; i < 6; ++i) lilv_instance_connect_port(instance, controlPorts[i], controls[i]);
    const Port audioPorts[] = {kInLeft, kInRight, kOutLeft, kOutRight};
    float* audio[] = {in[0], in[1], out[0], out[1]};
    for (int i = 0; i < 4; ++i) lilv_instance_connect_port(instance, audioPorts[i], audio[i]);
    lilv_instance_activate(instance);
    const LV2_Handle handle = lilv_instance_get_handle(instance);
    display->render(handle, 1, 1);  // a host that shows the picture draws it from the start

    for (std::size_t at = 0; at + kBlock <= static_cast<std::size_t>(info.frames); at += kBlock) {
        for (std::size_t i = 0; i < kBlock; ++i)
            for (int c = 0; c < 2; ++c) in[c][i] = interleaved[2 * (at + i) + static_cast<std::size_t>(c)];
        lilv_instance_run(instance, kBlock);
    }
    std::printf("air %.1f dBFS, input high band %.1f dBFS\n", static_cast<double>(airLevel),
                static_cast<double>(highLevel));

    int status = 0;
    for (int a = 5; a < argc - 1; ++a) {
        unsigned width = 0, height = 0;
        if (std::sscanf(argv[a], "%ux%u", &width, &height) != 2) return fail(std::string("no size: ") + argv[a]);
        const inlinedisplay::Surface* s = display->render(handle, width, height);
        const std::string path = prefix + "-" + argv[a] + ".ppm";
        if (!s || !writePpm(path, *s)) status = fail("cannot draw " + path);
    }
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    lilv_world_free(world);
    return status;
}
