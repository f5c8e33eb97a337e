// dav-render: runs the Dav plug-in over audio files as a music host would.
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <exception>
#include <iostream>

#include "tools/render/AtomicFile.h"
#include "tools/render/CommandLine.h"
#include "tools/render/Progress.h"
#include "tools/render/ToolError.h"

namespace {

void put(const char* text) {
    if (write(STDERR_FILENO, text, std::strlen(text)) < 0) {
        // Nothing more can be said.
    }
}

extern "C" void onInterrupt(int signal) {
    AtomicFile::removeAllPending();
    if (Progress::onScreen()) put("\n");
    put("dav-render: interrupted\n");
    _exit(128 + signal);
}

}  // namespace

int main(int argc, char** argv) {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, onInterrupt);
    // A reader gone or a file-size limit reached: let the write fail, so
    // the failure is reported and temporary files are removed.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return runCommandLine(argc, argv);
    } catch (const ToolError& e) {
        std::cerr << "dav-render: " << e.what() << '\n';
        return e.status;
    } catch (const std::exception& e) {
        std::cerr << "dav-render: " << e.what() << '\n';
        return ToolError::kFailure;
    }
}
