// The kept-file rule: with --no-clobber an existing file is never
// replaced, and the file rendered for it is skipped, not failed.
#pragma once

#include <string>

#include "tools/render/ToolError.h"

// The file is there and --no-clobber keeps it: thrown by checkDestination
// and by a commit that finds a file appeared meanwhile, so that a batch can
// tell a file it skipped from one that failed.
struct KeptExisting : ToolError {
    explicit KeptExisting(const std::string& path)
        : ToolError("'" + path + "' exists; not replacing it (--no-clobber)"), path(path) {}
    std::string path;  // as given: the audio output or the plot
};
