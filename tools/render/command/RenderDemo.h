// The built-in demo (--demo): its dry signal, the plug-in's render of it and
// their spectra, written into a folder, with audible settings unless the
// user chose others.
#pragma once

#include "tools/render/RenderSettings.h"
#include "tools/render/command/Options.h"

// Returns the exit status.
int renderDemo(const Options& o, RenderSettings& settings);
