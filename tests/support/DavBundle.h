// The built LV2 bundle as a host finds it: the folder of the module the
// build made (DAV_LV2_MODULE_PATH) loaded into a lilv world, and one of its
// plug-ins in it, Dav unless another is named.
#pragma once

#include <lilv/lilv.h>

#include <string>

#include "lv2/Lv2Plugins.h"

// Null when the world holds no such plug-in.
inline const LilvPlugin* loadDavBundle(LilvWorld* world, const char* pluginUri = lv2plugin::kStereoUri) {
    const std::string module = DAV_LV2_MODULE_PATH;
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, module.substr(0, module.rfind('/') + 1).c_str());
    lilv_world_load_bundle(world, bundle);
    lilv_node_free(bundle);
    LilvNode* uri = lilv_new_uri(world, pluginUri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
    return plugin;
}
