// What dav-render prints about a render: the summary, one line a file in a
// batch, the level per band, and the line for a file skipped.
#pragma once

#include <string>

#include "tools/render/RenderReport.h"
#include "tools/render/safety/JobFiles.h"

std::string summary(const RenderReport& report);
std::string summaryLine(const RenderReport& report);
std::string bandTable(const RenderReport& report);
// A line of warning for each kind of damaged sample: clipped by an integer
// output, NaN or infinite in a float one, absurdly large in the input;
// else empty.
std::string sampleWarnings(const RenderReport& report);
// Said even with -q where the input's header left its length open and the
// audio was read to the file's end; else empty.
std::string lengthNote(const RenderReport& report);
// The line for an input whose output or plot (`kept`, as given) --no-clobber
// kept.
std::string skippedLine(const JobFiles& job, const std::string& kept);
// How a path is named in messages: "-" is standard input or output.
std::string shownPath(const std::string& path, bool output);
