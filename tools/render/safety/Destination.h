// Where an output goes, checked before any work: a slip (a missing or
// read-only folder, a folder named as a file, a file that must be kept)
// fails before anything is rendered for it.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "tools/render/safety/JobFiles.h"

struct Destination {
    enum class Kind {
        kStdout,  // "-"
        kStream,  // an existing device or pipe, written as it goes
        kFile,    // a regular file, replaced whole
    };
    Kind kind = Kind::kFile;
    std::string path;    // as given, for messages
    std::string target;  // symbolic links followed: the file actually replaced
    bool exists = false;
    struct stat existing {};
    bool noClobber = false;
};

// Checks that `path` can be written: its folder exists and is writable, it
// is not a folder, and an existing file there may be replaced (it has a
// write bit for someone, and --no-clobber is not set: else KeptExisting).
// Throws ToolError naming the file and the reason.
Destination checkDestination(const std::string& path, bool noClobber);

// A job's outputs, each checked as above: the audio, and the plot where one
// is asked for.
struct JobDestinations {
    Destination output;
    std::optional<Destination> plot;
};
JobDestinations checkDestinations(const JobFiles& files, bool noClobber);
