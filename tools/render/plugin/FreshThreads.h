// Work that must run on a thread of its own, started for it: the plug-in's
// noise generator belongs to the thread, and a fresh one starts its
// sequence afresh, so that a file renders the same alone or in a batch.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>

// Runs `work` on a new thread and waits for it; rethrows what it threw,
// and std::system_error when no thread can be started.
void onFreshThread(const std::function<void()>& work);

// Runs task(0) to task(count - 1), each on a fresh thread, with at most
// `atOnce` of those threads alive: a finished thread is joined before
// another starts in its place, so that a batch of any length holds no more
// than `atOnce` threads. `task` must not throw. When no thread can be
// started for task i, cannotStart(i, why) is called on the caller's thread
// instead and the next task goes on.
void runOnFreshThreads(std::size_t count, int atOnce, const std::function<void(std::size_t)>& task,
                       const std::function<void(std::size_t, const std::exception&)>& cannotStart);
