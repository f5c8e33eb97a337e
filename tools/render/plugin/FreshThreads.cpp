#include "tools/render/plugin/FreshThreads.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

void onFreshThread(const std::function<void()>& work) {
    std::exception_ptr error;
    std::thread thread([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    });
    thread.join();
    if (error) std::rethrow_exception(error);
}

void runOnFreshThreads(std::size_t count, int atOnce, const std::function<void(std::size_t)>& task,
                       const std::function<void(std::size_t, const std::exception&)>& cannotStart) {
    std::vector<std::thread> slots(static_cast<std::size_t>(std::max(1, atOnce)));
    // Slots whose thread has finished or never started; a finished thread
    // is joined only when its slot is taken again, or at the end.
    std::vector<std::size_t> idle;
    for (std::size_t k = slots.size(); k-- > 0;) idle.push_back(k);
    std::mutex mutex;
    std::condition_variable freed;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t slot;
        {
            std::unique_lock<std::mutex> lock(mutex);
            freed.wait(lock, [&] { return !idle.empty(); });
            slot = idle.back();
            idle.pop_back();
        }
        if (slots[slot].joinable()) slots[slot].join();
        try {
            slots[slot] = std::thread([&, i, slot] {
                task(i);
                std::lock_guard<std::mutex> lock(mutex);
                idle.push_back(slot);
                freed.notify_one();
            });
        } catch (const std::exception& e) {
            // Out of threads or memory: this task fails, the batch goes on.
            cannotStart(i, e);
            std::lock_guard<std::mutex> lock(mutex);
            idle.push_back(slot);
        }
    }
    for (std::thread& t : slots)
        if (t.joinable()) t.join();
}
