// Loads Dav.vst3 as a Windows host does, through our VST 3 host layer, and
// checks what differs on Windows: the module's folder and entry functions,
// identifiers laid out as a COM GUID, first field least significant byte
// first, and result codes that are COM's. Windows' own GUID type and codes
// state them here, not the declarations the module and our host share, so
// a fact both got wrong alike still fails. Then the fixed scenario, whose output must be the Linux module's
// bit for bit (the Linux builds' golden test holds it to the same hashes).
// Usage: dav-vst3-windows-check.exe PATH\TO\Dav.vst3
#include <cinttypes>
#include <cstring>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "host/Vst3HostContext.h"
#include "host/Vst3Module.h"
#include "host/Vst3Plugin.h"
#include "support/GoldenScenario.h"

namespace {

using namespace dav::vst3;

// The class as every host prints it, and Ardour lists it on Linux: the
// GUID's fields in hexadecimal, most significant digit first.
constexpr char kClassText[] = "B0725AD186B510C26FE0F4A95CFEAEEA";

// The interfaces a host asks an instance for, as a Windows host's headers
// declare them.
struct Interface {
    const char* name;
    GUID id;
};
constexpr Interface kInterfaces[] = {
    {"IComponent", {0xE831FF31, 0xF2D5, 0x4301, {0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02}}},
    {"IAudioProcessor", {0x42043F99, 0xB7DA, 0x453C, {0xA5, 0x69, 0xE7, 0x9D, 0x9A, 0xAE, 0xC3, 0x3D}}},
    {"IEditController", {0xDCD7BBE3, 0x7742, 0x448D, {0xA8, 0x74, 0xAA, 0xCC, 0x97, 0x9C, 0x75, 0x9E}}},
};

std::string guidText(const char (&bytes)[16]) {
    GUID id;
    std::memcpy(&id, bytes, sizeof id);
    char text[33];
    std::snprintf(text, sizeof text, "%08lX%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2],
                  id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
    return text;
}

// Runs `job` on a thread of its own, whose noise generator starts afresh;
// false when the thread cannot be made or waited for.
template <class Job>
bool onNewThread(Job& job) {
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            (*static_cast<Job*>(p))();
            return 0;
        },
        &job, 0, nullptr);
    if (!thread) return false;
    const bool done = WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return done;
}

// One case through a started instance, block by block as the VST 2.x
// scenario runs it, hashed as it hashes.
std::uint64_t render(Vst3Plugin& plugin) {
    std::vector<float> inL, inR, outL(golden::kFrames), outR(golden::kFrames);
    golden::makeInput(inL, inR);
    for (int at = 0; at < golden::kFrames; at += golden::kBlock) {
        const int n = golden::kFrames - at < golden::kBlock ? golden::kFrames - at : golden::kBlock;
        float* ins[2] = {inL.data() + at, inR.data() + at};
        float* outs[2] = {outL.data() + at, outR.data() + at};
        if (plugin.process(ins, outs, 2, n) != kResultOk) return 0;
    }
    std::uint64_t hash = 0xcbf29ce484222325ull;
    hash = golden::fnv1a(outL.data(), outL.size() * sizeof(float), hash);
    return golden::fnv1a(outR.data(), outR.size() * sizeof(float), hash);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s Dav.vst3\n", argv[0]);
        return 2;
    }
    int passed = 0, failed = 0;
    auto report = [&](bool ok, const std::string& what) {
        std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
        ok ? ++passed : ++failed;
    };

    Vst3HostApplication application;
    std::string error;
    auto module = Vst3Module::load(argv[1], error, &application);
    report(module != nullptr, "load " + Vst3Module::modulePathIn(argv[1]) + (module ? "" : ": " + error));
    const Vst3ClassInfo* effect = module ? module->findClass(kVstAudioEffectClass) : nullptr;
    report(effect != nullptr && effect->name == "Dav" && effect->vendor == "The Dav authors",
           "the factory names the effect class Dav, by The Dav authors");
    if (effect) {
        char cid[16];
        std::memcpy(cid, effect->cid.data(), sizeof cid);
        const std::string text = guidText(cid);
        report(text == kClassText, "the class reads as the GUID " + text + " (expected " + kClassText + ")");
        for (const Interface& i : kInterfaces) {
            void* object = nullptr;
            const Result r =
                module->factory()->createInstance(cid, reinterpret_cast<const char*>(&i.id), &object);
            report(r == kResultOk && object != nullptr, std::string("an instance as ") + i.name + ", asked by GUID");
            if (object) static_cast<FUnknown*>(object)->release();
        }
        // Refusals in COM's words, which a Windows host compares against
        // its own: an interface the class lacks (IClassFactory's, here).
        void* object = nullptr;
        report(module->factory()->createInstance(cid, reinterpret_cast<const char*>(&IID_IClassFactory), &object) ==
                       E_NOINTERFACE &&
                   object == nullptr,
               "an interface the class lacks is refused with E_NOINTERFACE");

        // An instance set and started for a case as the VST 2.x scenario
        // sets its instance, or null.
        auto started = [&](const golden::Case& c) -> std::unique_ptr<Vst3Plugin> {
            auto plugin = Vst3Plugin::create(*module, *effect, &application, error);
            ParamID freq = 0, amount = 0;
            if (plugin && plugin->initialize() == kResultOk && plugin->findParameter("FREQ", freq) &&
                plugin->findParameter("AMOUNT", amount) &&
                plugin->controller()->setParamNormalized(freq, c.freq) == kResultOk &&
                plugin->controller()->setParamNormalized(amount, c.amount) == kResultOk &&
                plugin->start(c.sampleRate, golden::kBlock) == kResultOk)
                return plugin;
            return nullptr;
        };
        // The cases in turn on one new thread, the second continuing the
        // first's noise.
        std::vector<std::unique_ptr<Vst3Plugin>> plugins;
        bool ready = true;
        for (const golden::Case& c : golden::kCases) {
            plugins.push_back(started(c));
            ready = ready && plugins.back();
        }
        report(ready, "instances initialised, set and started for both cases");
        if (ready) {
            std::uint64_t hashes[std::size(golden::kCases)] = {};
            auto both = [&] {
                for (std::size_t i = 0; i < std::size(golden::kCases); ++i) hashes[i] = render(*plugins[i]);
            };
            report(onNewThread(both), "a new thread renders the cases");
            for (std::size_t i = 0; i < std::size(golden::kCases); ++i) {
                const golden::Case& c = golden::kCases[i];
                char line[160];
                std::snprintf(line, sizeof line, "scenario at %.0f Hz: 0x%016" PRIx64 " (expected 0x%016" PRIx64 ")",
                              static_cast<double>(c.sampleRate), hashes[i], c.outputHash);
                report(hashes[i] == c.outputHash, line);
            }
            // Another new thread, another fresh generator: the first case
            // again, on a fresh instance, gives its hash again.
            auto again = started(golden::kCases[0]);
            std::uint64_t hash = 0;
            auto first = [&] { hash = render(*again); };
            report(again && onNewThread(first) && hash == golden::kCases[0].outputHash,
                   "a new thread's noise generator starts afresh");
            if (again) plugins.push_back(std::move(again));
            bool stopped = true;
            for (auto& plugin : plugins) stopped = plugin->stop() == kResultOk && stopped;
            report(stopped, "every instance stops processing");
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
