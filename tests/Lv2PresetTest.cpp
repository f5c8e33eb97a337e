// The bundle's presets as hosts apply them: found through lilv, restored
// through lilv's state API (with a URID map, as a host supplies it) onto an
// instance's ports, and then sounding exactly as dav-render at the same
// setting; the same presets on Dav and on Dav Mono (on a mono file, which
// dav-render renders through the stereo module).
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Lv2Host.h"
#include "RenderToolFixture.h"
#include "support/DavBundle.h"
#include "lv2/Lv2Ports.h"

namespace {

// Checks a bundle's LV2 presets against a fixed table and against the command-line renderer. The
// fixture opens a lilv world for each test. presets() lists what the bundle offers and loads each
// preset's data into that world, which applied() relies on to build a state, so it has to run
// first. applied() then restores one preset into a Controls object through setPortValue, connects
// those same cells as control ports and returns the rendered block interleaved. The two tests
// compare the labels found, the restored values and the resulting samples.
struct Preset {
    const char* label;
    // In Hz and dB. The test compares them with the restored values by exact equality, which works
    // because whole numbers of this size are exact in float.
    float freq, amount;
};
// From a touch of air to the most.
const Preset kPresets[] = {{"Touch of air", 8000.0f, -40.0f},
                           {"Airy vocal", 7000.0f, -32.0f},
                           {"Acoustic sparkle", 6500.0f, -28.0f},
                           {"Dull recording", 5500.0f, -24.0f},
                           {"Most air", 5000.0f, -20.0f}};

// The host's side of URIDs: numbers from 1, one per URI.
struct UridMap {
    std::vector<std::string> uris;
    // The handle is this object's own address, and `feature` and `features` point into it as well,
    // so a UridMap must stay where it was built: a copy would still refer to the original.
    LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
                         auto& uris = static_cast<UridMap*>(h)->uris;
                         const auto at = std::find(uris.begin(), uris.end(), uri);
                         // The position plus one, so the first URI gets 1 and a repeat lookup gets
                         // 1 again. 0 is never handed out, since LV2 reserves it for "no URID".
                         if (at != uris.end()) return static_cast<LV2_URID>(at - uris.begin() + 1);
                         uris.push_back(uri);
                         return static_cast<LV2_URID>(uris.size());
                     }};
    LV2_Feature feature{LV2_URID__map, &map};
    // LV2 feature arrays end with a null pointer.
    const LV2_Feature* features[2] = {&feature, nullptr};
};

// The control cells a preset is restored onto, by port symbol.
struct Controls {
    // No preset in the table has an amount of -70, so one whose amount was never restored shows up
    // in the test.
    std::map<std::string, float> bySymbol{{"freq", 5000.0f}, {"amount", -70.0f}, {"enabled", 1.0f}, {"listen", 0.0f}};
    // Filled in by applied() before the restore; 0 matches no mapped type.
    LV2_URID floatType = 0;
    std::vector<std::string> unknown;
};

void setPortValue(const char* symbol, void* data, const void* value, std::uint32_t size, std::uint32_t type) {
    auto& c = *static_cast<Controls*>(data);
    const auto cell = c.bySymbol.find(symbol);
    // Size alone would not do: a 32-bit integer 1 is also four bytes, and copied as a float it
    // would read as about 1.4e-45. A rejected value leaves its cell untouched and is noted for the
    // test to report.
    if (cell == c.bySymbol.end() || type != c.floatType || size != sizeof(float)) {
        c.unknown.push_back(symbol);
        return;
    }
    std::memcpy(&cell->second, value, sizeof(float));
}

class Lv2Presets : public RenderTool, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        RenderTool::SetUp();
        world = lilv_world_new();
        plugin = loadDavBundle(world, lv2plugin::kPlugins[GetParam()].uri);
        ASSERT_NE(plugin, nullptr);
    }
    int channels() const { return lv2plugin::kPlugins[GetParam()].channels; }
    void TearDown() override {
        lilv_world_free(world);
        RenderTool::TearDown();
    }

    // The presets' labels and comments, by URI.
    std::map<std::string, std::pair<std::string, std::string>> presets() {
        std::map<std::string, std::pair<std::string, std::string>> found;
        LilvNode* presetClass = lilv_new_uri(world, LV2_PRESETS__Preset);
        LilvNode* label = lilv_new_uri(world, LILV_NS_RDFS "label");
        LilvNode* comment = lilv_new_uri(world, LILV_NS_RDFS "comment");
        LilvNodes* related = lilv_plugin_get_related(plugin, presetClass);
        LILV_FOREACH (nodes, i, related) {
            const LilvNode* preset = lilv_nodes_get(related, i);
            // Finding a preset gives only its URI; its label and comment may sit in a file of
            // their own, which lilv reads on this call.
            lilv_world_load_resource(world, preset);
            LilvNode* l = lilv_world_get(world, preset, label, nullptr);
            LilvNode* c = lilv_world_get(world, preset, comment, nullptr);
            // The strings are copied here because the nodes holding them are freed just below. A
            // missing label or comment becomes an empty string, which the tests then reject.
            found[lilv_node_as_uri(preset)] = {l ? lilv_node_as_string(l) : "", c ? lilv_node_as_string(c) : ""};
            lilv_node_free(l);
            lilv_node_free(c);
        }
        lilv_nodes_free(related);
        for (LilvNode* n : {presetClass, label, comment}) lilv_node_free(n);
        return found;
    }

    // The preset restored onto a fresh instance's ports, then `music` run
    // through it in one block on a fresh thread (a fresh noise sequence).
    std::vector<float> applied(const std::string& presetUri, const StereoBuffer& music, Controls& controls) {
        UridMap urids;
        controls.floatType = urids.map.map(urids.map.handle, LV2_ATOM__Float);
        LilvNode* uri = lilv_new_uri(world, presetUri.c_str());
        LilvState* state = lilv_state_new_from_world(world, &urids.map, uri);
        lilv_node_free(uri);
        if (!state) {
            ADD_FAILURE() << "lilv makes no state of " << presetUri;
            return {};
        }
        StereoBuffer in = music, out(music.frames());
        inFreshThread([&] {
            LilvInstance* instance = lilv_plugin_instantiate(plugin, 48000.0, urids.features);
            if (!instance) return;
            lilv_state_restore(state, instance, setPortValue, &controls, 0, urids.features);
            using namespace lv2port;
            auto connect = [&](Port port, void* data) {
                const std::uint32_t index = indexOn(channels(), port);
                if (index != kNone) lilv_instance_connect_port(instance, index, data);
            };
            connect(kInLeft, in.left.data());
            connect(kInRight, in.right.data());
            connect(kOutLeft, out.left.data());
            connect(kOutRight, out.right.data());
            connect(kFreq, &controls.bySymbol["freq"]);
            connect(kAmount, &controls.bySymbol["amount"]);
            connect(kEnabled, &controls.bySymbol["enabled"]);
            connect(kListen, &controls.bySymbol["listen"]);
            lilv_instance_activate(instance);
            lilv_instance_run(instance, static_cast<std::uint32_t>(music.frames()));
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        });
        lilv_state_free(state);
        return channels() == 1 ? out.left : interleave(out);
    }

    LilvWorld* world = nullptr;
    // Belongs to `world` and is not freed separately.
    const LilvPlugin* plugin = nullptr;
};

DAV_FOR_EACH_LV2_PLUGIN(Lv2Presets);

// The presets are the stereo plug-in's, under the URIs hosts saved them
// by, whichever plug-in they apply to.
TEST_P(Lv2Presets, TheBundleOffersItsPresetsEachWithAComment) {
    std::set<std::string> labels, expected;
    for (const auto& [uri, text] : presets()) {
        labels.insert(text.first);
        EXPECT_GT(text.second.size(), 20u) << uri << " says too little of what it is for";
        EXPECT_EQ(uri.rfind("urn:dav:air-exciter#", 0), 0u) << uri;
    }
    for (const Preset& p : kPresets) expected.insert(p.label);
    EXPECT_EQ(labels, expected);
}

// Each preset sets FREQ and AMOUNT to its values, and nothing else: Dav
// stays enabled and not listening.
TEST_P(Lv2Presets, EachPresetSetsItsPortsAndSoundsAsDavRenderAtItsSetting) {
    const StereoBuffer music = musicLike(48000, 0.7f);
    if (channels() == 1)
        writeSound("in.wav", music.left, 1);
    else
        writeSound("in.wav", interleave(music), 2);
    const auto found = presets();
    ASSERT_EQ(found.size(), std::size(kPresets));
    for (const auto& [uri, text] : found) {
        const Preset* preset = nullptr;
        for (const Preset& p : kPresets)
            if (text.first == p.label) preset = &p;
        ASSERT_NE(preset, nullptr) << text.first;
        SCOPED_TRACE(preset->label);
        Controls controls;
        const std::vector<float> lv2 = applied(uri, music, controls);
        EXPECT_EQ(controls.bySymbol["freq"], preset->freq);
        EXPECT_EQ(controls.bySymbol["amount"], preset->amount);
        EXPECT_EQ(controls.bySymbol["enabled"], 1.0f);
        EXPECT_EQ(controls.bySymbol["listen"], 0.0f);
        EXPECT_TRUE(controls.unknown.empty()) << controls.unknown.front();

        // dav-render's preset of the same name, through the VST 2.x module.
        const Result r = run("-q " + q("in.wav") + " " + q("out.wav") + " --preset '" + text.first + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(sameBits(lv2, readSound("out.wav"))) << text.first;
    }
}

}  // namespace
