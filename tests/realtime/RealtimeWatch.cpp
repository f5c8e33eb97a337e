// A library preloaded (LD_PRELOAD) into a host under test: while the calling
// thread is watched, it records every call that may allocate, lock, wait or
// do I/O, with the stack that made it, and then makes the call as usual.
// A host watches its audio thread's calls into the plug-in with
// davRealtimeWatch(1) ... davRealtimeWatch(0), and at the end prints what
// was recorded with davRealtimeReport.
//
// Nothing here may allocate or lock on a watched thread, or call anything it
// interposes: the records sit in fixed arrays, the flags in static
// thread-local storage (a preloaded library's is part of every thread's
// initial block), and the stacks are printed with backtrace_symbols_fd,
// which writes without allocating. The allocator is reached through
// glibc's own entry points (__libc_malloc and its kin), never through
// dlsym, which itself may allocate.
#include <dlfcn.h>
#include <execinfo.h>
#include <linux/futex.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
}

#define EXPORTED extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kKeptRecords = 16;
constexpr int kFrames = 48;

struct Record {
    const char* call;
    int depth;
    void* frames[kFrames];
};

Record records[kKeptRecords];
std::atomic<int> recordCount{0};

// Whether this thread's calls are watched, and whether this library is
// already at work on this thread (a call it makes is not the host's).
__thread bool watched __attribute__((tls_model("initial-exec")));
__thread bool inside __attribute__((tls_model("initial-exec")));

// Marks the library at work on this thread for the scope's lifetime; says
// whether the call it guards came from outside (the one to record).
class Guard {
public:
    Guard() : outermost_(!inside) { inside = true; }
    ~Guard() {
        if (outermost_) inside = false;
    }
    bool outermost() const { return outermost_; }

private:
    bool outermost_;
};

void record(const char* call) {
    if (!watched) return;
    const int n = recordCount.fetch_add(1, std::memory_order_relaxed);
    if (n >= kKeptRecords) return;
    records[n].call = call;
    records[n].depth = backtrace(records[n].frames, kFrames);
}

// A function of the C library or the C++ runtime found past this library,
// once; for the calls that the allocator has no entry point for.
template <typename Function>
Function next(const char* name) {
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) {
        static const char message[] = "realtime watch: a function to pass calls on to is missing\n";
        (void)!::write(2, message, sizeof message - 1);
        _exit(127);
    }
    return reinterpret_cast<Function>(f);
}

// backtrace loads the unwinder the first time it runs, which allocates: it
// runs once here, before any thread is watched.
__attribute__((constructor)) void prepare() {
    void* frames[4];
    Guard guard;
    backtrace(frames, 4);
}

// Watched around the allocator's entry points and operator new and delete.
#define WATCHED(call, expression) \
    do {                          \
        Guard guard;              \
        if (guard.outermost()) record(call); \
        return expression;        \
    } while (0)

}  // namespace

EXPORTED void davRealtimeWatch(int on) { watched = on != 0; }

EXPORTED int davRealtimeRecordCount() { return recordCount.load(); }

// Writes each recorded call and its stack to `fd`; for when nothing is watched.
EXPORTED void davRealtimeReport(int fd) {
    const int n = recordCount.load();
    for (int i = 0; i < n && i < kKeptRecords; ++i) {
        dprintf(fd, "call %d on a watched thread: %s, from\n", i + 1, records[i].call);
        backtrace_symbols_fd(records[i].frames, records[i].depth, fd);
    }
    if (n > kKeptRecords) dprintf(fd, "... and %d more calls\n", n - kKeptRecords);
}

// The allocator.
EXPORTED void* malloc(std::size_t size) { WATCHED("malloc", __libc_malloc(size)); }
EXPORTED void* calloc(std::size_t count, std::size_t size) { WATCHED("calloc", __libc_calloc(count, size)); }
EXPORTED void* realloc(void* p, std::size_t size) { WATCHED("realloc", __libc_realloc(p, size)); }
EXPORTED void free(void* p) { WATCHED("free", __libc_free(p)); }
EXPORTED void* memalign(std::size_t alignment, std::size_t size) {
    WATCHED("memalign", __libc_memalign(alignment, size));
}
EXPORTED void* aligned_alloc(std::size_t alignment, std::size_t size) {
    WATCHED("aligned_alloc", __libc_memalign(alignment, size));
}
EXPORTED void* valloc(std::size_t size) { WATCHED("valloc", __libc_valloc(size)); }
EXPORTED int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    Guard guard;
    if (guard.outermost()) record("posix_memalign");
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

// operator new and delete, every form: a runtime may allocate without
// passing through malloc.
namespace {
void* allocate(const char* call, std::size_t size, std::size_t alignment) {
    Guard guard;
    if (guard.outermost()) record(call);
    for (;;) {
        void* p = alignment > alignof(std::max_align_t) ? __libc_memalign(alignment, size ? size : 1)
                                                        : __libc_malloc(size ? size : 1);
        if (p) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}
void release(const char* call, void* p) {
    Guard guard;
    if (guard.outermost()) record(call);
    __libc_free(p);
}
}  // namespace

void* operator new(std::size_t size) { return allocate("operator new", size, 0); }
void* operator new[](std::size_t size) { return allocate("operator new[]", size, 0); }
void* operator new(std::size_t size, std::align_val_t a) {
    return allocate("operator new(align)", size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return allocate("operator new[](align)", size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate("operator new(nothrow)", size, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate("operator new[](nothrow)", size, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return allocate("operator new(align, nothrow)", size, static_cast<std::size_t>(a));
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return allocate("operator new[](align, nothrow)", size, static_cast<std::size_t>(a));
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { release("operator delete", p); }
void operator delete[](void* p) noexcept { release("operator delete[]", p); }
void operator delete(void* p, std::size_t) noexcept { release("operator delete(size)", p); }
void operator delete[](void* p, std::size_t) noexcept { release("operator delete[](size)", p); }
void operator delete(void* p, std::align_val_t) noexcept { release("operator delete(align)", p); }
void operator delete[](void* p, std::align_val_t) noexcept { release("operator delete[](align)", p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release("operator delete(size, align)", p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    release("operator delete[](size, align)", p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { release("operator delete(nothrow)", p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release("operator delete[](nothrow)", p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    release("operator delete(align, nothrow)", p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    release("operator delete[](align, nothrow)", p);
}

// Locks and waits.
#define PASSED_ON(name, type, ...)                          \
    static const auto real = next<type>(name);              \
    Guard guard;                                            \
    if (guard.outermost()) record(name);                    \
    return real(__VA_ARGS__)

EXPORTED int pthread_mutex_lock(pthread_mutex_t* m) {
    PASSED_ON("pthread_mutex_lock", int (*)(pthread_mutex_t*), m);
}
EXPORTED int pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t) {
    PASSED_ON("pthread_mutex_timedlock", int (*)(pthread_mutex_t*, const struct timespec*), m, t);
}
EXPORTED int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
    PASSED_ON("pthread_cond_wait", int (*)(pthread_cond_t*, pthread_mutex_t*), c, m);
}
EXPORTED int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) {
    PASSED_ON("pthread_cond_timedwait", int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*), c, m,
              t);
}
EXPORTED int pthread_cond_clockwait(pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock,
                                    const struct timespec* t) {
    PASSED_ON("pthread_cond_clockwait",
              int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*), c, m, clock, t);
}
EXPORTED int sem_wait(sem_t* s) { PASSED_ON("sem_wait", int (*)(sem_t*), s); }
EXPORTED int sem_timedwait(sem_t* s, const struct timespec* t) {
    PASSED_ON("sem_timedwait", int (*)(sem_t*, const struct timespec*), s, t);
}
EXPORTED int sem_clockwait(sem_t* s, clockid_t clock, const struct timespec* t) {
    PASSED_ON("sem_clockwait", int (*)(sem_t*, clockid_t, const struct timespec*), s, clock, t);
}

// Blocking and I/O system calls.
EXPORTED ssize_t read(int fd, void* buffer, std::size_t size) {
    PASSED_ON("read", ssize_t (*)(int, void*, std::size_t), fd, buffer, size);
}
EXPORTED ssize_t write(int fd, const void* buffer, std::size_t size) {
    PASSED_ON("write", ssize_t (*)(int, const void*, std::size_t), fd, buffer, size);
}
EXPORTED int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const unsigned mode = va_arg(args, unsigned);
    va_end(args);
    PASSED_ON("open", int (*)(const char*, int, ...), path, flags, mode);
}
EXPORTED int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const unsigned mode = va_arg(args, unsigned);
    va_end(args);
    PASSED_ON("open64", int (*)(const char*, int, ...), path, flags, mode);
}
EXPORTED int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const unsigned mode = va_arg(args, unsigned);
    va_end(args);
    PASSED_ON("openat", int (*)(int, const char*, int, ...), dir, path, flags, mode);
}
EXPORTED int nanosleep(const struct timespec* t, struct timespec* left) {
    PASSED_ON("nanosleep", int (*)(const struct timespec*, struct timespec*), t, left);
}
EXPORTED int clock_nanosleep(clockid_t clock, int flags, const struct timespec* t, struct timespec* left) {
    PASSED_ON("clock_nanosleep", int (*)(clockid_t, int, const struct timespec*, struct timespec*), clock, flags, t,
              left);
}
EXPORTED int usleep(useconds_t microseconds) { PASSED_ON("usleep", int (*)(useconds_t), microseconds); }
EXPORTED unsigned sleep(unsigned seconds) { PASSED_ON("sleep", unsigned (*)(unsigned), seconds); }
EXPORTED int sched_yield() { PASSED_ON("sched_yield", int (*)()); }

// The C library's stdio, whose writes reach the kernel through its own
// inner calls rather than through write: a plug-in that logs.
EXPORTED std::FILE* fopen(const char* path, const char* mode) {
    PASSED_ON("fopen", std::FILE* (*)(const char*, const char*), path, mode);
}
EXPORTED std::size_t fwrite(const void* data, std::size_t size, std::size_t count, std::FILE* f) {
    PASSED_ON("fwrite", std::size_t (*)(const void*, std::size_t, std::size_t, std::FILE*), data, size, count, f);
}
EXPORTED int fputs(const char* text, std::FILE* f) { PASSED_ON("fputs", int (*)(const char*, std::FILE*), text, f); }
EXPORTED int puts(const char* text) { PASSED_ON("puts", int (*)(const char*), text); }
EXPORTED int fputc(int c, std::FILE* f) { PASSED_ON("fputc", int (*)(int, std::FILE*), c, f); }
EXPORTED int fflush(std::FILE* f) { PASSED_ON("fflush", int (*)(std::FILE*), f); }
EXPORTED int vfprintf(std::FILE* f, const char* format, va_list args) {
    PASSED_ON("vfprintf", int (*)(std::FILE*, const char*, va_list), f, format, args);
}
EXPORTED int fprintf(std::FILE* f, const char* format, ...) {
    static const auto real = next<int (*)(std::FILE*, const char*, va_list)>("vfprintf");
    Guard guard;
    if (guard.outermost()) record("fprintf");
    va_list args;
    va_start(args, format);
    const int written = real(f, format, args);
    va_end(args);
    return written;
}
EXPORTED int printf(const char* format, ...) {
    static const auto real = next<int (*)(std::FILE*, const char*, va_list)>("vfprintf");
    Guard guard;
    if (guard.outermost()) record("printf");
    va_list args;
    va_start(args, format);
    const int written = real(stdout, format, args);
    va_end(args);
    return written;
}

// syscall(2): a futex wait made directly, as some runtimes' waits are.
EXPORTED long syscall(long number, ...) {
    static const auto real = next<long (*)(long, ...)>("syscall");
    va_list args;
    va_start(args, number);
    long a[6];
    for (long& x : a) x = va_arg(args, long);
    va_end(args);
    if (number == SYS_futex) {
        const int op = static_cast<int>(a[1]) & FUTEX_CMD_MASK;
        if (op == FUTEX_WAIT || op == FUTEX_WAIT_BITSET || op == FUTEX_LOCK_PI || op == FUTEX_WAIT_REQUEUE_PI) {
            Guard guard;
            if (guard.outermost()) record("syscall(futex wait)");
        }
    }
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
