#include "tools/render/command/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "tools/render/ToolError.h"

bool occupyClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower ones are open, so this is the lowest free number.
        const int opened = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (opened == fd) continue;
        const int error = errno;
        if (opened >= 0) close(opened);
        const std::string text = std::string("dav-render: cannot open /dev/null in place of a closed ") +
                                 "standard stream: " + std::strerror(opened >= 0 ? EBADF : error) + "\n";
        if (fcntl(STDERR_FILENO, F_GETFD) != -1 && write(STDERR_FILENO, text.data(), text.size()) < 0) {
            // Nothing more can be said.
        }
        return false;
    }
    return true;
}

int closeStandardOutput(int status) {
    errno = 0;
    std::cout.flush();  // into stdout's buffer, which it shares
    std::fflush(stdout);
    int error = errno;
    bool failed = std::ferror(stdout) || !std::cout;
    // Closing is where a file system that writes late tells of its failure.
    // Closed already (EBADF) is no failure: nothing was written.
    if (close(STDOUT_FILENO) != 0 && errno != EBADF) {
        if (!failed) error = errno;
        failed = true;
    }
    if (!failed) return status;
    std::fprintf(stderr, "dav-render: cannot write to standard output%s%s\n", error ? ": " : "",
                 error ? std::strerror(error) : "");
    return status == 0 ? ToolError::kFailure : status;
}

void say(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}
