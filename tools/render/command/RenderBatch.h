// Inputs rendered into a folder under their own names (-o DIR), several at
// once, each file failing or skipped on its own, their lines said in the
// order of the inputs.
#pragma once

#include "tools/render/RenderSettings.h"
#include "tools/render/command/Options.h"

// Returns the exit status: 1 when any file failed.
int renderBatch(const Options& o, RenderSettings& settings);
