// Loads Dav.clap as a CLAP host does, on Linux and (as the zip's file,
// under wine) on Windows: the entry of a released version, the one
// descriptor with Dav's identity, and the fixed scenario (GoldenScenario.h)
// rendered through the plug-in, its setting given as the state record
// holding the very floats the VST 2.x module is set to, so that each case
// must give the hash the VST 2.x module gives on every platform.
// Usage: dav-clap-check PATH/TO/Dav.clap
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "clap/Descriptor.h"
#include "effect/StateRecord.h"
#include "host/ClapHostContext.h"
#include "host/ClapModule.h"
#include "host/ClapPlugin.h"
#include "support/GoldenScenario.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s Dav.clap\n", argv[0]);
        return 2;
    }
    int passed = 0, failed = 0;
    auto report = [&](bool ok, const std::string& what) {
        std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
        ok ? ++passed : ++failed;
    };

    std::string error;
    auto module = ClapModule::load(argv[1], error);
    report(module != nullptr, std::string("load ") + argv[1] + (module ? "" : ": " + error));
    if (module) {
        const ClapDescriptorInfo* d = module->find(dav::clapface::kPluginId);
        report(module->plugins().size() == 1 && d != nullptr && d->name == "Dav" && d->vendor == "The Dav authors" &&
                   d->version == DAV_PROJECT_VERSION,
               "one plug-in, Dav by The Dav authors, at version " DAV_PROJECT_VERSION);
        ClapHostContext context;
        std::vector<float> inL, inR;
        golden::makeInput(inL, inR);
        // The cases in turn on this thread, whose noise generator has drawn
        // nothing yet, as the VST 2.x scenario runs them.
        for (const golden::Case& c : golden::kCases) {
            auto plugin = d ? ClapPlugin::create(*module, d->id, context, error) : nullptr;
            const staterecord::Record record = staterecord::encode({c.freq, c.amount, false, false});
            if (!plugin || !plugin->loadState(std::vector<std::uint8_t>(record.begin(), record.end())) ||
                !plugin->start(c.sampleRate, golden::kBlock)) {
                report(false, "an instance set and started at " + std::to_string(c.sampleRate) + " Hz");
                continue;
            }
            std::vector<float> outL(golden::kFrames), outR(golden::kFrames);
            bool processed = true;
            for (int at = 0; at < golden::kFrames; at += golden::kBlock) {
                const int n = golden::kFrames - at < golden::kBlock ? golden::kFrames - at : golden::kBlock;
                float* ins[2] = {inL.data() + at, inR.data() + at};
                float* outs[2] = {outL.data() + at, outR.data() + at};
                processed = processed &&
                            plugin->process(ins, 2, outs, 2, static_cast<std::uint32_t>(n), nullptr) ==
                                dav::clap::kProcessContinue;
            }
            plugin->stop();
            std::uint64_t hash = 0xcbf29ce484222325ull;
            hash = golden::fnv1a(outL.data(), outL.size() * sizeof(float), hash);
            hash = golden::fnv1a(outR.data(), outR.size() * sizeof(float), hash);
            char line[160];
            std::snprintf(line, sizeof line, "scenario at %.0f Hz: 0x%016" PRIx64 " (expected 0x%016" PRIx64 ")",
                          static_cast<double>(c.sampleRate), hash, c.outputHash);
            report(processed && hash == c.outputHash, line);
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
