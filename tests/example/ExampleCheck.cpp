// Loads the example gain effect (examples/, built against the installed
// binding) as a host does and checks what a host sees: the record, the
// names and texts, and output equal to input times the gain, bit for bit.
// Usage: dav-example-check MODULE
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/Host.h"
#include "host_binding/Opcodes.h"

namespace {

int passed = 0, failed = 0;

void report(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    ok ? ++passed : ++failed;
}

// The text a request writes into a buffer of marker bytes, and its answer.
std::string textOf(PluginInstance& plugin, std::int32_t opcode, std::intptr_t& answer,
                   std::int32_t index = 0) {
    char buffer[80];
    std::memset(buffer, '#', sizeof buffer);
    answer = plugin.dispatch(opcode, index, 0, buffer);
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

std::vector<float> signal(std::uint32_t seed, int frames) {
    std::vector<float> s(static_cast<std::size_t>(frames));
    for (float& x : s) {
        seed = seed * 1103515245u + 12345u;
        x = static_cast<float>(static_cast<int>(seed >> 8 & 0xFFFFFF) - 0x800000) / 8388608.0f;
    }
    // Values where a sloppy multiply shows: signed zeros, subnormal, huge.
    const float edges[] = {0.0f, -0.0f, 1e-40f, -3e38f, 1.0f, 0.1f};
    std::memcpy(s.data(), edges, sizeof edges);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MODULE\n", argv[0]);
        return 2;
    }
    std::string error;
    auto module = PluginModule::load(argv[1], error);
    report(module != nullptr, std::string("load ") + argv[1] + (module ? "" : ": " + error));
    if (!module) return 1;
    report(module->symbol("main") && module->symbol("main") == module->symbol("VSTPluginMain"),
           "main and VSTPluginMain are one exported function");
    Host host;
    auto plugin = host.instantiate(module->entry());
    report(plugin != nullptr, "main creates an instance");
    if (!plugin) return 1;

    const AEffect* r = plugin->effect();
    report(r->numInputs == 2 && r->numOutputs == 2, "2 inputs, 2 outputs");
    report(r->numParams == 1 && r->numPrograms == 1, "1 parameter, 1 program");
    report(r->uniqueID == 0x4476476E, "unique ID DvGn");
    report(r->flags == effFlagsCanReplacing, "replacing, no editor, nothing else");

    struct Text {
        std::int32_t opcode, index;
        const char* text;
        std::intptr_t answer;
    };
    const Text texts[] = {
        {effGetEffectName, 0, "Dav Gain", 1},     {effGetVendorString, 0, "Dav examples", 1},
        {effGetProductString, 0, "Dav Gain", 1},  {effGetProgramName, 0, "Unity", 0},
        {effGetParamName, 0, "Gain", 0},          {effGetParamLabel, 0, "dB", 0},
        {effGetParamDisplay, 0, "0.000000", 0},
    };
    for (const Text& t : texts) {
        std::intptr_t answer = -1;
        const std::string got = textOf(*plugin, t.opcode, answer, t.index);
        report(got == t.text && answer == t.answer,
               "request " + std::to_string(t.opcode) + " gives \"" + t.text + "\": \"" + got + "\"");
    }
    report(plugin->dispatch(effGetVendorVersion) == 1000, "vendor version 1000");
    const struct { float value; const char* text; } displays[] = {
        {0.25f, "-6.02059"}, {1.0f, "6.020599"}, {0.0f, "  -oo   "}, {0.05f, "-20.0000"}};
    for (const auto& d : displays) {
        plugin->setParameter(0, d.value);
        std::intptr_t answer;
        const std::string got = textOf(*plugin, effGetParamDisplay, answer);
        report(got == d.text && plugin->getParameter(0) == d.value,
               "at " + std::to_string(d.value) + " the display reads \"" + d.text + "\": \"" + got + "\"");
    }

    constexpr int kFrames = 777;
    const std::vector<float> inL = signal(7, kFrames), inR = signal(99, kFrames);
    const std::vector<float> prior = signal(5, kFrames);
    for (float value : {0.3f, 0.8f, 0.5f, 0.0f, 1.0f}) {
        for (bool replacing : {true, false}) {
            plugin->setParameter(0, value);
            std::vector<float> a = inL, b = inR, outL = prior, outR = prior;
            float* ins[2] = {a.data(), b.data()};
            float* outs[2] = {outL.data(), outR.data()};
            replacing ? plugin->processReplacing(ins, outs, kFrames) : plugin->process(ins, outs, kFrames);
            const float gain = 2.0f * value;
            bool same = true;
            for (int i = 0; i < kFrames; ++i) {
                const float left = replacing ? inL[i] * gain : prior[i] + inL[i] * gain;
                const float right = replacing ? inR[i] * gain : prior[i] + inR[i] * gain;
                same = same && std::memcmp(&outL[i], &left, sizeof left) == 0 &&
                       std::memcmp(&outR[i], &right, sizeof right) == 0;
            }
            report(same, std::string(replacing ? "processReplacing" : "process") + " at " +
                             std::to_string(value) + ": input times the gain, bit for bit");
        }
    }
    report(plugin->close() == 1, "close answers 1");
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
