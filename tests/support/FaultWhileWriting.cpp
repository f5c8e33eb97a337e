// Writes two files as dav-render does, through AtomicFile with its signals
// taken, then brings a fault on itself: so that a test sees whether the
// fault's handler removes the files not yet complete and the program still
// ends by that fault. A fault cannot be asked of dav-render itself.
//
// Usage: fault-while-writing FOLDER segv|bus|fpe|ill|abort|terminate|abort-main
// writes FOLDER/o.wav and FOLDER/p.svg and faults in a thread of its own
// (abort-main: in the main thread). Exits 0 with both files in place if it
// survives, 2 when used wrongly.
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "tools/render/safety/AtomicFile.h"
#include "tools/render/safety/Destination.h"
#include "tools/render/safety/StopSignals.h"

namespace {

// Real faults, not raise(): the kernel's own signal, with nothing the
// undefined-behaviour checks would stop first.
__attribute__((no_sanitize("undefined"))) void fault(const std::string& how) {
    if (how == "segv") {
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    } else if (how == "bus") {
        // A mapped page whose file has since shrunk.
        const long page = sysconf(_SC_PAGESIZE);
        const int fd = memfd_create("fault-while-writing", 0);
        if (fd < 0 || ftruncate(fd, page) != 0) return;
        void* mapped = mmap(nullptr, static_cast<std::size_t>(page), PROT_READ, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED || ftruncate(fd, 0) != 0) return;
        volatile char c = *static_cast<volatile char*>(mapped);
        (void)c;
    } else if (how == "fpe") {
#if defined(__x86_64__) || defined(__i386__)
        // Both unknown to the compiler, which would turn 1 / x into a comparison.
        volatile int one = 1, zero = 0;
        volatile int quotient = one / zero;
        (void)quotient;
#else
        std::raise(SIGFPE);  // integer division does not trap here
#endif
    } else if (how == "ill") {
#if defined(__x86_64__) || defined(__i386__)
        __asm__ volatile("ud2");
#elif defined(__aarch64__)
        __asm__ volatile(".inst 0x00000000");  // permanently undefined
#else
        std::raise(SIGILL);
#endif
    } else if (how == "abort") {
        std::abort();
    } else if (how == "terminate") {
        throw std::runtime_error("an exception no one catches");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    takeStopSignals();
    const std::string folder = argv[1], how = argv[2];
    AtomicFile sound(checkDestination(folder + "/o.wav", false));
    AtomicFile plot(checkDestination(folder + "/p.svg", false));
    sound.writeAll("RIFF");
    plot.writeAll("<svg");
    if (how == "abort-main")
        std::abort();
    else
        std::thread(fault, how).join();
    commitTogether({&sound, &plot});
    return 0;
}
