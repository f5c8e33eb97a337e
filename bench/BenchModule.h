// The module the measurements load: the built Dav.so, or another build of it
// named by DAV_BENCH_MODULE, so that two builds are timed by one binary.
// Exits with a message when it cannot be loaded.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/PluginModule.h"

inline PluginModule& benchModule() {
    static std::unique_ptr<PluginModule> m = [] {
        std::string error;
        const char* path = std::getenv("DAV_BENCH_MODULE") ? std::getenv("DAV_BENCH_MODULE") : DAV_MODULE_PATH;
        auto loaded = PluginModule::load(path, error);
        if (!loaded) {
            std::fprintf(stderr, "cannot load %s: %s\n", path, error.c_str());
            std::exit(1);
        }
        return loaded;
    }();
    return *m;
}
