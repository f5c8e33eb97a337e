// The host side of the real-time watch (RealtimeWatch.cpp, preloaded): a
// host wraps every call it makes on its audio thread in watched(), and at
// the end, finish() reports what was recorded and gives the exit status.
#pragma once

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

class Watch {
public:
    // Exits when the watch is not preloaded: a run without it proves nothing.
    explicit Watch(const char* program) : program_(program) {
        watch_ = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "davRealtimeWatch"));
        count_ = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "davRealtimeRecordCount"));
        report_ = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "davRealtimeReport"));
        if (!watch_ || !count_ || !report_) {
            std::fprintf(stderr, "%s: run with the real-time watch preloaded (LD_PRELOAD)\n", program);
            std::exit(2);
        }
    }

    // One call into the plug-in as its audio thread makes it.
    template <typename Call>
    auto watched(Call&& call) {
        ++calls_;
        struct Off {
            void (*watch)(int);
            ~Off() { watch(0); }
        } off{watch_};
        watch_(1);
        return std::forward<Call>(call)();
    }

    // Runs `work` on a thread of its own, new, as a host's audio thread is.
    template <typename Work>
    static void onFreshThread(Work&& work) {
        std::thread thread(std::forward<Work>(work));
        thread.join();
    }

    // Something other than the watch went wrong (an output not finite, say).
    void fail(const char* what) {
        std::fprintf(stderr, "%s: %s\n", program_, what);
        ++failures_;
    }

    // 0 when no watched call allocated, locked, waited or did I/O, else 1,
    // with each such call and its stack on standard error.
    int finish() {
        const int recorded = count_();
        if (recorded > 0) {
            std::fprintf(stderr, "%s: %d of %ld calls on the audio thread allocated, locked, waited or did I/O:\n",
                         program_, recorded, calls_);
            report_(2);
        } else {
            std::printf("%s: %ld calls on the audio thread, none allocated, locked, waited or did I/O\n", program_,
                        calls_);
        }
        return recorded > 0 || failures_ > 0 ? 1 : 0;
    }

private:
    const char* program_;
    void (*watch_)(int);
    int (*count_)();
    void (*report_)(int);
    long calls_ = 0;
    int failures_ = 0;
};

// Block sizes from 1 to 4096 frames: each power of two and its neighbours.
inline int blockSizes(int (&sizes)[40]) {
    int n = 0;
    for (int p = 1; p <= 4096; p *= 2)
        for (int size : {p - 1, p, p + 1})
            if (size >= 1 && size <= 4096 && (n == 0 || sizes[n - 1] < size)) sizes[n++] = size;
    return n;
}

// Every kind of float a host may send as a parameter or control.
inline constexpr float kHostValues[] = {0.0f,  0.5f, 1.0f, 0.25f, -0.0f, NAN, INFINITY, -INFINITY,
                                        1e-40f, 3.4028235e38f, -3.4028235e38f, 2.0f, -1.0f, 0.75f};
