// Where dav-render finds the module to load when the user names none.
#pragma once

#include <string>
#include <vector>

// The module to load: `given` (--plugin), else $DAV_PLUGIN, else the first
// Dav.so among pluginSearchPlaces(). Throws ToolError naming every place
// it looked.
std::string findPlugin(const std::string& given);
std::vector<std::string> pluginSearchPlaces();
