// The bundle's two plug-ins: Dav, stereo, and Dav Mono, one channel each
// way, for the mono tracks an exciter goes on (a voice, a bass, an
// overhead), where a stereo plug-in would make the host refuse the track or
// widen it after the plug-in. Their URIs are what hosts' sessions and
// presets name them by, so they never change; lv2/CMakeLists.txt reads them
// from here into the Turtle. The descriptors come in this table's order.
#pragma once

namespace lv2plugin {

constexpr const char* kStereoUri = "urn:dav:air-exciter";
constexpr const char* kMonoUri = "urn:dav:air-exciter-mono";

struct Plugin {
    const char* uri;
    int channels;  // audio ports each way
};
constexpr Plugin kPlugins[] = {{kStereoUri, 2}, {kMonoUri, 1}};
constexpr int kPluginCount = sizeof kPlugins / sizeof *kPlugins;

}  // namespace lv2plugin
