#include "tools/render/StopSignals.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <system_error>
#include <thread>

#include "tools/render/AtomicFile.h"
#include "tools/render/Progress.h"

namespace {

const int kStopSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPWR
    SIGPWR,
#endif
};

void put(const char* text) {
    if (write(STDERR_FILENO, text, std::strlen(text)) < 0) {
        // Nothing more can be said.
    }
}

bool ignored(int signal) {
    struct sigaction now {};
    return sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

[[noreturn]] void endBy(int signal) {
    AtomicFile::removeAllForExit();
    if (Progress::onScreen()) put("\n");
    put("dav-render: interrupted\n");
    // Nothing handles it and only this thread lets it through: the default
    // action ends the whole program, with the status that names it.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

}  // namespace

void takeStopSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    sigset_t taken;
    sigemptyset(&taken);
    for (int s : kStopSignals)
        if (!ignored(s)) sigaddset(&taken, s);
    sigset_t before;
    if (int error = pthread_sigmask(SIG_BLOCK, &taken, &before); error != 0)
        throw std::system_error(error, std::generic_category(), "cannot block signals");
    try {
        std::thread([taken] {
            int signal = 0;
            if (sigwait(&taken, &signal) == 0) endBy(signal);
        }).detach();
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        throw;
    }
}
