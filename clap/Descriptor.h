// Dav's one CLAP plug-in as a host lists it before making it: its
// identifier, which hosts save in their projects and find the plug-in again
// by (chosen once, it never changes), its name, makers, version and the
// features hosts sort it by.
#pragma once

#include "clap/ClapPlugin.h"

namespace dav::clapface {

inline constexpr char kPluginId[] = "org.dav.air-exciter";

const clap::PluginDescriptor& descriptor();

}  // namespace dav::clapface
