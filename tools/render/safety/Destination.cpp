#include "tools/render/safety/Destination.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/render/PathNames.h"
#include "tools/render/ToolError.h"
#include "tools/render/safety/FileIdentity.h"
#include "tools/render/safety/KeptExisting.h"

Destination checkDestination(const std::string& path, bool noClobber) {
    Destination d;
    d.path = path;
    d.noClobber = noClobber;
    if (path == "-") {
        d.kind = Destination::Kind::kStdout;
        return d;
    }
    const std::string name = "'" + path + "'";
    if (path.empty() || path.back() == '/') throw ToolError(name + " is not a file name");
    d.target = followLinks(path);
    const std::string folder = directoryOf(d.target);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        throw ToolError("cannot write " + name + ": the folder '" + folder + "' does not exist");
    if (!S_ISDIR(st.st_mode))
        throw ToolError("cannot write " + name + ": '" + folder + "' is not a folder");
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        throw ToolError("cannot write " + name + ": the folder '" + folder + "' is not writable (" +
                        std::strerror(errno) + ")");
    if (stat(d.target.c_str(), &d.existing) != 0) return d;
    d.exists = true;
    if (S_ISDIR(d.existing.st_mode)) throw ToolError(name + " is a folder");
    if (S_ISCHR(d.existing.st_mode) || S_ISFIFO(d.existing.st_mode)) {
        d.kind = Destination::Kind::kStream;
        return d;
    }
    if (!S_ISREG(d.existing.st_mode)) throw ToolError(name + " is not a regular file");
    if (noClobber) throw KeptExisting(path);
    // Root may write anything, so the mode bits decide: a file nobody may
    // write is one its owner wants kept.
    if ((d.existing.st_mode & 0222) == 0) throw ToolError(name + " is read-only; not replacing it");
    if (access(d.target.c_str(), W_OK) != 0)
        throw ToolError(name + " is not writable (" + std::strerror(errno) + "); not replacing it");
    return d;
}

JobDestinations checkDestinations(const JobFiles& files, bool noClobber) {
    JobDestinations destinations{checkDestination(files.output, noClobber), std::nullopt};
    if (!files.plot.empty()) destinations.plot = checkDestination(files.plot, noClobber);
    return destinations;
}
