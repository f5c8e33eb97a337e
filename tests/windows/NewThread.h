// A job on a Windows thread of its own, as a host's audio thread is, whose
// noise generator starts afresh.
#pragma once

#include <windows.h>

// Runs `job` on a new thread and waits for it; false when the thread cannot
// be made or waited for.
template <class Job>
bool onNewThread(Job& job) {
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            (*static_cast<Job*>(p))();
            return 0;
        },
        &job, 0, nullptr);
    if (!thread) return false;
    const bool done = WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return done;
}
