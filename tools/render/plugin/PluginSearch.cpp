#include "tools/render/plugin/PluginSearch.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "tools/render/PathNames.h"
#include "tools/render/ToolError.h"

namespace {

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The dynamic loader searches the library path for a bare name such as
// "Dav.so"; the user means the file of that name in the current folder.
std::string asPath(const std::string& name) { return name.find('/') == std::string::npos ? "./" + name : name; }

}  // namespace

std::vector<std::string> pluginSearchPlaces() {
    std::vector<std::string> places;
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = 0;
        const std::string dir = directoryOf(self);
        const std::string parent = directoryOf(dir);
        places.push_back(dir + "/Dav.so");                        // beside the program
        places.push_back(parent + "/Dav.so");                     // a build tree
        places.push_back(parent + "/lib/vst/Dav.so");             // where cmake --install puts it
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        places.push_back(std::string(home) + "/.vst/Dav.so");
        places.push_back(std::string(home) + "/.lxvst/Dav.so");
    }
    places.push_back("/usr/lib/vst/Dav.so");
    return places;
}

std::string findPlugin(const std::string& given) {
    if (!given.empty()) return asPath(given);
    if (const char* env = std::getenv("DAV_PLUGIN"); env && *env) {
        if (!exists(env)) throw ToolError("DAV_PLUGIN names '" + std::string(env) + "', which does not exist");
        return asPath(env);
    }
    std::string looked;
    for (const std::string& place : pluginSearchPlaces()) {
        if (exists(place)) return place;
        looked += (looked.empty() ? "" : ", ") + place;
    }
    throw ToolError("cannot find the plug-in Dav.so; looked in " + looked +
                    " (give --plugin PATH or set DAV_PLUGIN)");
}
