#include "tools/render/safety/StopSignals.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/render/Progress.h"
#include "tools/render/safety/AtomicFile.h"

namespace {

// Whose default action ends the program, sent from outside: taken by the
// signal thread. SIGABRT is here too, for `kill -ABRT`; abort() reaches the
// fault handler instead (see takeStopSignals).
const int kSentSignals[] = {
    SIGHUP,  SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
    SIGABRT, SIGIO,  SIGSYS,  SIGTRAP,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// What a thread brings on itself: a bad address, a bus error, an integer
// division by zero, an illegal instruction, abort(). Blocked, the first
// four would end the program at once all the same, so they are never
// blocked and a handler takes them, on the thread that faulted.
const int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// What was installed before the fault handler, to pass each fault on to:
// the sanitizers' reports. Written before the handler is installed.
struct sigaction before[NSIG];

void put(const char* text) {
    if (write(STDERR_FILENO, text, std::strlen(text)) < 0) {
        // Nothing more can be said.
    }
}

bool ignored(int signal) {
    struct sigaction now {};
    return sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// With the files removed: nothing handles the signal and only this thread
// lets it through, so its default action ends the whole program with the
// status that names it.
[[noreturn]] void dieBy(int signal) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

[[noreturn]] void endBy(int signal) {
    AtomicFile::removeAllForExit();
    if (Progress::onScreen()) put("\n");
    put("dav-render: interrupted\n");
    dieBy(signal);
}

// Async-signal-safe throughout: the thread may have been anywhere, holding
// any lock.
void onFault(int signal, siginfo_t* info, void* context) {
    AtomicFile::removeAllInSignalHandler();
    const struct sigaction& chained = before[signal];
    if (chained.sa_flags & SA_SIGINFO) {
        if (chained.sa_sigaction) chained.sa_sigaction(signal, info, context);
    } else if (chained.sa_handler != SIG_DFL && chained.sa_handler != SIG_IGN) {
        chained.sa_handler(signal);
    }
    dieBy(signal);
}

std::vector<int> sentSignals() {
    std::vector<int> signals(std::begin(kSentSignals), std::end(kSentSignals));
    // The C library keeps the first few real-time signals for its threads
    // (cancellation among them) and says at run time where ours begin.
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
    return signals;
}

}  // namespace

void takeStopSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // SIGABRT reaches both ways out. It is blocked in every thread, so
    // `kill -ABRT` waits for the signal thread like any signal sent from
    // outside; and it is handled, because abort() unblocks it in the
    // calling thread before raising it there (glibc does, and must: a
    // blocked abort() would return), so an abort, std::terminate's
    // included, runs the fault handler on the thread that aborts.
    for (int s : kFaultSignals) {
        if (ignored(s)) continue;
        struct sigaction handler {};
        handler.sa_sigaction = onFault;
        // On the sanitizers' alternate stack where they made one, so that a
        // stack overflow still reaches their report. Every signal blocked
        // meanwhile: the handler ends the program.
        handler.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigfillset(&handler.sa_mask);
        if (sigaction(s, nullptr, &before[s]) != 0 || sigaction(s, &handler, nullptr) != 0)
            throw std::system_error(errno, std::generic_category(), "cannot handle faults");
    }
    sigset_t taken;
    sigemptyset(&taken);
    for (int s : sentSignals())
        if (!ignored(s)) sigaddset(&taken, s);
    sigset_t previous;
    if (int error = pthread_sigmask(SIG_BLOCK, &taken, &previous); error != 0)
        throw std::system_error(error, std::generic_category(), "cannot block signals");
    try {
        std::thread([taken] {
            int signal = 0;
            if (sigwait(&taken, &signal) == 0) endBy(signal);
        }).detach();
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw;
    }
}
