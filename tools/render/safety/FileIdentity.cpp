#include "tools/render/safety/FileIdentity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "tools/render/PathNames.h"
#include "tools/render/ToolError.h"

std::string followLinks(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        char link[PATH_MAX];
        const ssize_t n = readlink(at.c_str(), link, sizeof link - 1);
        if (n < 0) return at;
        const std::string to(link, static_cast<std::size_t>(n));
        at = to[0] == '/' ? to : directoryOf(at) + "/" + to;
    }
    throw ToolError("'" + path + "': too many levels of symbolic links");
}

FileIdentity identityOf(const std::string& path) {
    FileIdentity id;
    if (path.empty() || path == "-") return id;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
    }
    std::string target;
    try {
        target = followLinks(path);
    } catch (const ToolError&) {
        target = path;
    }
    char resolved[PATH_MAX];
    if (realpath(directoryOf(target).c_str(), resolved))
        id.resolved = std::string(resolved) + "/" + baseNameOf(target);
    else
        id.resolved = target;
    return id;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
    return !a.resolved.empty() && a.resolved == b.resolved;
}
