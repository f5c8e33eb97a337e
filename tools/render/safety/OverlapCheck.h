// Refuses, before any work, outputs that would overwrite an input or each
// other, however they are named: through links, relative parts, or
// standard input and output redirected from or onto a file.
#pragma once

#include <vector>

#include "tools/render/safety/JobFiles.h"

// Throws ToolError naming the first overlap found. Near-linear in the
// number of jobs: a batch may have tens of thousands of inputs.
void checkNoOverlap(const std::vector<JobFiles>& jobs);
