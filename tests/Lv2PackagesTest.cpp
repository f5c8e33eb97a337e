// What a user reads before installing Dav, the Debian package's description
// (apt show) and the Windows zip's README.txt, names each plug-in of the
// LV2 bundle by the URI a host lists it under: a user with a mono track
// learns there that Dav Mono is in the package, and which URI to type in a
// host that asks for one (lv2apply, FFmpeg, GStreamer).
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include "lv2/Lv2Plugins.h"

namespace {

std::string textOf(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether `text` holds `uri` as a whole URI: "urn:dav:air-exciter" inside
// "urn:dav:air-exciter-mono" does not count.
bool namesUri(const std::string& text, const std::string& uri) {
    for (std::size_t at = text.find(uri); at != std::string::npos; at = text.find(uri, at + 1)) {
        const std::size_t end = at + uri.size();
        if (end == text.size() || !(std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-'))
            return true;
    }
    return false;
}

// The description CPack gives the package that holds the bundle.
std::string packageDescription(const std::string& config) {
    const std::string key = "set(CPACK_DEBIAN_RUNTIME_DESCRIPTION \"";
    const std::size_t from = config.find(key);
    if (from == std::string::npos) return "";
    const std::size_t to = config.find("\")", from);
    return config.substr(from + key.size(), to == std::string::npos ? to : to - from - key.size());
}

TEST(Lv2Packages, WhatUsersReadBeforeInstallingNamesEachPluginOfTheBundle) {
    const std::string built = DAV_BUILD_DIR;
    const struct {
        const char* where;
        std::string text;
    } pages[] = {
        {"the Debian package's description", packageDescription(textOf(built + "/CPackConfig.cmake"))},
        {"the Windows zip's README.txt", textOf(built + "/packaging/README.txt")},
    };
    for (const auto& page : pages) {
        ASSERT_FALSE(page.text.empty()) << page.where;
        for (const lv2plugin::Plugin& plugin : lv2plugin::kPlugins)
            EXPECT_TRUE(namesUri(page.text, plugin.uri)) << page.where << " does not name " << plugin.uri;
    }
}

}  // namespace
