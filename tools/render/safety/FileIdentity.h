// What a path names: the file that the symbolic links at its end lead to,
// and whether two paths name the same file however they are written.
#pragma once

#include <sys/types.h>

#include <string>

// Follows symbolic links at the end of `path` (not in its folders, which
// the file system follows anyway), so that writing replaces the file a link
// points to and keeps the link. Throws ToolError on a loop of links.
std::string followLinks(const std::string& path);

// What a path names, to tell whether two paths name the same file: the
// device and inode of an existing file, and the path with symbolic links
// and relative parts resolved.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string resolved;
};
FileIdentity identityOf(const std::string& path);
bool sameFile(const FileIdentity& a, const FileIdentity& b);
