// dav-render's options: declared with their help for CLI11, and parsed,
// with an unknown one refused by the name most likely meant.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/render/ToolError.h"

// What the command line says, as typed: the command line's checks and the
// modes make their sense of it.
struct Options {
    std::vector<std::string> files;
    std::string outputDir, type, bits, plot, plugin, freq, amount, preset, demoDir;
    std::vector<std::string> parameters;
    int block = 512, jobs = 0;
    bool quiet = false, noClobber = false, airOnly = false, list = false, listPresets = false, version = false,
         demo = false, jobsGiven = false;
};

// The usage lines, printed for a command line without arguments and atop
// --help.
extern const char kUsage[];

// A malformed command line, which ends the run with status 2.
struct UsageError : ToolError {
    explicit UsageError(const std::string& message) : ToolError(message, ToolError::kUsage) {}
};

// Parses the command line into `options`. Returns the exit status where
// the run ends here: 0 once --help is printed, 2 for a malformed command
// line, said on stderr; else nothing. Throws UsageError for an unknown
// option.
std::optional<int> parseOptions(int argc, char** argv, Options& options);
