// What a host finds first in a .clap file: the exported record clap_entry.
// init comes once the file is loaded (with its path) and before anything
// else, deinit once no instance is left; either may come more than once, in
// pairs, and neither alongside any other call into the file. get_factory may
// come from any thread. Hosts look for .clap files in ~/.clap and
// /usr/lib/clap on Linux, %COMMONPROGRAMFILES%\CLAP and
// %LOCALAPPDATA%\Programs\Common\CLAP on Windows, and in every folder of
// CLAP_PATH.
#pragma once

#include "clap/ClapBase.h"

namespace dav::clap {

struct PluginEntry {
    Version clapVersion;
    bool(DAV_CLAP_CALL* init)(const char* pluginPath);
    void(DAV_CLAP_CALL* deinit)();
    // Null for a factory the file has not; the factory stays the file's.
    const void*(DAV_CLAP_CALL* getFactory)(const char* factoryId);
};

inline constexpr char kEntryName[] = "clap_entry";

}  // namespace dav::clap
