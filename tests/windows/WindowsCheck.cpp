// Loads Dav.dll as a Windows host does, checks the record, and renders the
// fixed scenario whose output must equal the Linux builds' bit for bit; the
// same scenario through the effect linked in, with each build of the sample
// loop forced in turn; and the value and display texts, which must equal
// theirs byte for byte.
// Usage: dav-windows-check.exe PATH\TO\Dav.dll
#include <cinttypes>
#include <cstdio>
#include <string>

#include <windows.h>

#include "host/Host.h"
#include "effect/SampleLoopBuild.h"
#include "host_binding/AudioEffectX.h"
#include "host_binding/Opcodes.h"
#include "vst2/Dav.h"
#include "support/GoldenScenario.h"
#include "support/TextScenario.h"

namespace {

// The binding's conversions as this platform's compiler and libm make them.
class Plain : public AudioEffectX {
public:
    Plain() : AudioEffectX(nullptr, 1, 1) {}
    void process(float**, float**, std::int32_t) override {}
};

std::intptr_t quietHost(AEffect*, std::int32_t opcode, std::int32_t, std::intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Every golden case, in order, on a thread of its own (a fresh generator),
// through instances of the effect linked in.
bool linkedEffectGivesTheGoldenOutput() {
    struct Result {
        bool same = true;
    } result;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            for (const golden::Case& c : golden::kCases) {
                Dav dav(quietHost);
                static_cast<Result*>(p)->same &= golden::render(dav.getAeffect(), c) == c.outputHash;
            }
            return 0;
        },
        &result, 0, nullptr);
    const bool ran = thread && WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0;
    if (thread) CloseHandle(thread);
    return ran && result.same;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s Dav.dll\n", argv[0]);
        return 2;
    }
    int passed = 0, failed = 0;
    auto report = [&](bool ok, const std::string& what) {
        std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
        ok ? ++passed : ++failed;
    };

    std::string error;
    auto module = PluginModule::load(argv[1], error);
    report(module != nullptr, std::string("load ") + argv[1] + (module ? "" : ": " + error));
    if (module) {
        report(module->symbol("main") != nullptr && module->symbol("main") == module->symbol("VSTPluginMain"),
               "main and VSTPluginMain are one exported function");
        Host host;
        auto plugin = host.instantiate(module->entry());
        report(plugin != nullptr, "main creates an instance");
        if (plugin) {
            const char* wrong = golden::checkRecordBytes(plugin->effect());
            report(wrong == nullptr, std::string("record fields at their offsets") + (wrong ? std::string(": ") + wrong : ""));
            // This thread has drawn nothing yet: the generator is fresh.
            std::vector<std::unique_ptr<PluginInstance>> more;
            for (const golden::Case& c : golden::kCases) {
                auto instance = host.instantiate(module->entry());
                const std::uint64_t hash = golden::render(instance->effect(), c);
                char line[160];
                std::snprintf(line, sizeof line, "scenario at %.0f Hz: 0x%016" PRIx64 " (expected 0x%016" PRIx64 ")",
                              static_cast<double>(c.sampleRate), hash, c.outputHash);
                report(hash == c.outputHash, line);
                more.push_back(std::move(instance));
            }
            // A thread started now has a generator of its own, fresh (this
            // one's has drawn two scenarios' worth): the first case again.
            struct Fresh {
                Host* host;
                PluginModule* module;
                std::uint64_t hash;
            } fresh{&host, module.get(), 0};
            HANDLE thread = CreateThread(
                nullptr, 0,
                [](void* p) -> DWORD {
                    auto* f = static_cast<Fresh*>(p);
                    auto instance = f->host->instantiate(f->module->entry());
                    f->hash = golden::render(instance->effect(), golden::kCases[0]);
                    return 0;
                },
                &fresh, 0, nullptr);
            report(thread && WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0 &&
                       fresh.hash == golden::kCases[0].outputHash,
                   "a new thread's noise generator starts afresh");
            if (thread) CloseHandle(thread);
            auto shown = host.instantiate(module->entry());
            report(texts::displayHash(shown->effect()) == texts::kDisplayHash,
                   "the displays of both parameters are the recorded ones");
            report(plugin->close() == 1, "close answers 1");
        }
    }
    // The module runs the build its processor chose; the linked effect runs
    // each that this processor can.
    for (SampleLoopBuild build : {SampleLoopBuild::kSeparate, SampleLoopBuild::kFused}) {
        const std::string name = build == SampleLoopBuild::kFused ? "fused" : "separate";
        if (!useSampleLoopBuildForTests(build)) {
            std::printf("skipped: the %s loop, which this processor cannot run\n", name.c_str());
            continue;
        }
        report(linkedEffectGivesTheGoldenOutput(), "the scenarios through the linked effect's " + name + " loop");
    }
    Plain plain;
    report(texts::valueTextHash(plain) == texts::kValueTextHash, "the value texts are the recorded ones");
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
