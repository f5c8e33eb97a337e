// An unnamed file in $TMPDIR (else /tmp), gone when closed, so that a
// failure or a signal leaves nothing there.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

inline std::string temporaryFolder() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

// The file's descriptor, or -1 with errno set.
inline int temporaryFile() {
    const std::string where = temporaryFolder();
    const int fd = open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
    std::string name = where + "/.dav-render-input.XXXXXX";
    const int named = mkostemp(&name[0], O_CLOEXEC);
    if (named >= 0) unlink(name.c_str());
    return named;
}
