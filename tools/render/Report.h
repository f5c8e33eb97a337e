// What dav-render prints about a render: the summary, one line a file in a
// batch, and the level per band.
#pragma once

#include <string>

#include "tools/render/Renderer.h"

std::string summary(const RenderReport& report);
std::string summaryLine(const RenderReport& report);
std::string bandTable(const RenderReport& report);
// A line of warning for each kind of damaged sample in the output: clipped
// by an integer format, NaN or infinite in a float one; else empty.
std::string sampleWarnings(const RenderReport& report);
// How a path is named in messages: "-" is standard input or output.
std::string shownPath(const std::string& path, bool output);
