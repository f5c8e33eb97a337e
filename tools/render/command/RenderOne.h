// One file rendered into another (IN OUT, "-" for standard input or
// output), every check made before the plug-in loads, so that a slip fails
// in one line and leaves the folder untouched.
#pragma once

#include "tools/render/RenderSettings.h"
#include "tools/render/command/Options.h"

// Returns the exit status.
int renderOne(const Options& o, RenderSettings& settings);
