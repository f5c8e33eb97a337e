// Loads the zip's Dav.lv2 module as a Windows LV2 host does, by the binary
// its manifest names, and holds both of its plug-ins to what the zip's
// VST 2.x module plays on the same machine: Dav at a setting in hertz and
// dB as Dav.dll at that setting (Dav.dll itself held to the Linux builds'
// golden hashes by dav-windows-check), and Dav Mono as Dav's left channel
// fed the same signal on both sides, bit for bit. Each render runs on a new
// thread, whose noise generator starts afresh.
// Usage: dav-lv2-windows-check.exe PATH\TO\Dav.lv2 PATH\TO\Dav.dll
#include <lv2/core/lv2.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>

#include "effect/ParameterUnits.h"
#include "host/Host.h"
#include "host/LoadedLibrary.h"
#include "lv2/Lv2Plugins.h"
#include "lv2/Lv2Ports.h"
#include "support/GoldenScenario.h"
#include "windows/CheckReport.h"
#include "windows/NewThread.h"

namespace {

struct Setting {
    double rate;
    float hz, db;
};
const Setting kSettings[] = {{44100.0, 6500.0f, -26.0f}, {96000.0, 5321.7f, -31.3f}};

struct Output {
    bool made = false;
    std::vector<float> left, right;
};

// `left` and `right` (ignored by Dav Mono) through a new instance of the
// plug-in `d` of `channels` channels, in the golden scenario's blocks.
Output renderLv2(const LV2_Descriptor* d, int channels, const Setting& s, const std::vector<float>& left,
                 const std::vector<float>& right) {
    using namespace lv2port;
    Output o;
    LV2_Handle h = d->instantiate(d, s.rate, "", nullptr);
    if (!h) return o;
    float freq = s.hz, amount = s.db, enabled = 1.0f, listen = 0.0f, air = 0.0f, high = 0.0f;
    std::vector<float> inL(golden::kBlock), inR(golden::kBlock), outL(golden::kBlock), outR(golden::kBlock);
    const struct {
        Port port;
        void* data;
    } ports[] = {{kInLeft, inL.data()}, {kInRight, inR.data()}, {kOutLeft, outL.data()}, {kOutRight, outR.data()},
                 {kFreq, &freq},        {kAmount, &amount},     {kEnabled, &enabled},    {kListen, &listen},
                 {kAirLevel, &air},     {kHighLevel, &high}};
    for (const auto& p : ports)
        if (indexOn(channels, p.port) != kNone) d->connect_port(h, indexOn(channels, p.port), p.data);
    d->activate(h);
    golden::forEachBlock([&](int at, int n) {
        std::memcpy(inL.data(), left.data() + at, n * sizeof(float));
        std::memcpy(inR.data(), right.data() + at, n * sizeof(float));
        d->run(h, static_cast<std::uint32_t>(n));
        o.left.insert(o.left.end(), outL.begin(), outL.begin() + n);
        o.right.insert(o.right.end(), outR.begin(), outR.begin() + n);
    });
    if (d->deactivate) d->deactivate(h);
    d->cleanup(h);
    o.made = true;
    return o;
}

std::uint64_t hashOf(const Output& o) { return golden::hashOf(o.left, o.right); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s Dav.lv2 Dav.dll\n", argv[0]);
        return 2;
    }
    CheckReport report;

    // The module as a host finds it: the binary the manifest names for
    // each plug-in, one file for both.
    std::string binary;
    bool oneBinary = true;
    {
        std::ifstream manifest(std::string(argv[1]) + "\\manifest.ttl");
        std::stringstream text;
        text << manifest.rdbuf();
        const std::string ttl = text.str(), key = "lv2:binary <";
        int named = 0;
        for (std::size_t at = ttl.find(key); at != std::string::npos; at = ttl.find(key, at + 1), ++named) {
            const std::size_t from = at + key.size();
            const std::string file = ttl.substr(from, ttl.find('>', from) - from);
            oneBinary = oneBinary && (binary.empty() || file == binary);
            binary = file;
        }
        oneBinary = oneBinary && named == lv2plugin::kPluginCount;
    }
    report(oneBinary && !binary.empty(), "the manifest names one binary, " + binary + ", for each plug-in");
    std::string error;
    const std::string path = std::string(argv[1]) + "\\" + binary;
    void* library = binary.empty() ? nullptr : loaded_library::open(path, error);
    report(library != nullptr, "load " + path + (library ? "" : ": " + error));
    auto vst = PluginModule::load(argv[2], error);
    report(vst != nullptr, std::string("load ") + argv[2] + (vst ? "" : ": " + error));
    const auto entry =
        library ? reinterpret_cast<LV2_Descriptor_Function>(loaded_library::symbol(library, "lv2_descriptor")) : nullptr;
    report(entry != nullptr, "lv2_descriptor is exported");
    if (entry && vst) {
        bool named = entry(lv2plugin::kPluginCount) == nullptr;
        for (int i = 0; i < lv2plugin::kPluginCount; ++i)
            named = named && entry(i) && std::strcmp(entry(i)->URI, lv2plugin::kPlugins[i].uri) == 0;
        report(named, "the descriptors are Dav's and Dav Mono's, under their URIs, and no more");
        const LV2_Descriptor* stereo = entry(0);
        const LV2_Descriptor* mono = entry(1);
        std::vector<float> left, right;
        golden::makeInput(left, right);
        Host host;
        for (const Setting& s : kSettings) {
            char what[120];
            std::snprintf(what, sizeof what, "%.0f Hz, FREQ %.1f Hz, AMOUNT %.1f dB", s.rate,
                          static_cast<double>(s.hz), static_cast<double>(s.db));
            // The VST 2.x module at the values the LV2 face sets its core to.
            std::uint64_t vstHash = 0;
            auto playVst = [&] {
                auto instance = host.instantiate(vst->entry());
                if (!instance) return;
                const golden::Case c{static_cast<float>(s.rate), units::freqValueForHz(s.hz),
                                     units::amountValueForDb(s.db), 0};
                vstHash = golden::render(instance->effect(), c);
            };
            Output dav, davOnBoth, davMono;
            auto playDav = [&] { dav = renderLv2(stereo, 2, s, left, right); };
            auto playDavOnBoth = [&] { davOnBoth = renderLv2(stereo, 2, s, left, left); };
            auto playDavMono = [&] { davMono = renderLv2(mono, 1, s, left, left); };
            const bool ran = onNewThread(playVst) && onNewThread(playDav) && onNewThread(playDavOnBoth) &&
                             onNewThread(playDavMono) && vstHash != 0 && dav.made && davOnBoth.made && davMono.made;
            report(ran, std::string("each instance made and played on a new thread: ") + what);
            if (!ran) continue;
            char line[240];
            std::snprintf(line, sizeof line, "Dav as Dav.dll, %s: 0x%016" PRIx64 " (Dav.dll 0x%016" PRIx64 ")", what,
                          hashOf(dav), vstHash);
            report(hashOf(dav) == vstHash, line);
            report(std::memcmp(davMono.left.data(), davOnBoth.left.data(), davMono.left.size() * sizeof(float)) == 0 &&
                       davMono.left != left,
                   std::string("Dav Mono as Dav's left channel, the same signal on both: ") + what);
        }
    }
    if (library) loaded_library::close(library);
    return report.finish();
}
