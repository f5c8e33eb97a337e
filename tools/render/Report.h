// What dav-render prints about a render: the summary, one line a file in a
// batch, and the level per band.
#pragma once

#include <string>

#include "tools/render/Renderer.h"

std::string summary(const RenderReport& report);
std::string summaryLine(const RenderReport& report);
std::string bandTable(const RenderReport& report);
// A one-line warning when integer output clipped, else empty.
std::string clippingWarning(const RenderReport& report);
// How a path is named in messages: "-" is standard input or output.
std::string shownPath(const std::string& path, bool output);
