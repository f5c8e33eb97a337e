// Unnamed files: in $TMPDIR (else /tmp), gone when closed, so that a
// failure or a signal leaves nothing there.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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

// False with errno set when the file cannot take all `size` bytes at `at`.
inline bool writeAll(int fd, const unsigned char* data, std::size_t size, std::uint64_t at) {
    while (size > 0) {
        const ssize_t n = pwrite(fd, data, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;
        if (n <= 0) return false;
        data += n, size -= static_cast<std::size_t>(n), at += static_cast<std::uint64_t>(n);
    }
    return true;
}
