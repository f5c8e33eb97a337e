#include "tools/render/ChunkRing.h"

#include <algorithm>

namespace {

// How many chunks a sleeping stage lets pile up before it is woken: a
// chunk of 4096 frames is tens of microseconds of a stage's work, and a
// wake-up a few of them.
constexpr std::int64_t kBatch = 8;

}  // namespace

ChunkRing::ChunkRing(std::size_t slots, std::size_t stages)
    : slots_(slots), wake_(stages), done_(stages, 0), waiting_(stages, -1), woken_(stages, false), finished_(stages, false) {}

bool ChunkRing::ready(std::size_t stage, std::int64_t n) const {
    if (stage == 0) {
        const std::int64_t reuse = n - static_cast<std::int64_t>(slots_);  // the chunk last in n's slot
        for (std::size_t s = 2; s < done_.size(); ++s)
            if (done_[s] <= reuse) return false;
        return true;
    }
    return done_[stage == 1 ? 0 : 1] > n;
}

bool ChunkRing::over(std::size_t stage, std::int64_t n) const {
    if (stopped_) return true;
    if (stage == 0) return cutAt_ >= 0;
    if (total_ >= 0 && n >= total_) return true;
    return stage >= 2 && cutAt_ >= 0 && n >= cutAt_;
}

void ChunkRing::wakeWhoCanGoOn(std::size_t except, std::int64_t batch) {
    for (std::size_t s = 0; s < wake_.size(); ++s) {
        if (s == except || waiting_[s] < 0 || woken_[s]) continue;
        const std::int64_t n = waiting_[s], last = n + batch - 1;
        if (over(s, n) || (ready(s, n) && settled(s, last))) {
            // Once: a stage woken but not yet running needs no more calls.
            woken_[s] = true;
            wake_[s].notify_one();
        }
    }
}

bool ChunkRing::wait(std::size_t stage, std::int64_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!ready(stage, n) && !over(stage, n)) {
        // The last stage to stop wakes any that can go on, batch or not:
        // while another runs, its own progress wakes them.
        bool othersRunning = false;
        for (std::size_t s = 0; s < wake_.size(); ++s)
            othersRunning = othersRunning || (s != stage && !finished_[s] && (waiting_[s] < 0 || woken_[s]));
        if (!othersRunning) wakeWhoCanGoOn(stage, 1);
        waiting_[stage] = n;
        woken_[stage] = false;
        wake_[stage].wait(lock, [&] { return settled(stage, n); });
        waiting_[stage] = -1;
    }
    const bool goesOn = ready(stage, n) && !over(stage, n);
    if (!goesOn) finished_[stage] = true;
    return goesOn;
}

void ChunkRing::done(std::size_t stage, std::int64_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    done_[stage] = n + 1;
    wakeWhoCanGoOn(stage, kBatch);
}

void ChunkRing::end() {
    std::lock_guard<std::mutex> lock(mutex_);
    total_ = done_[0];
    finished_[0] = true;
    wakeWhoCanGoOn(0, 1);
}

void ChunkRing::cut(std::int64_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    cutAt_ = n;
    finished_[1] = true;
    wakeWhoCanGoOn(1, 1);
}

void ChunkRing::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    for (auto& w : wake_) w.notify_all();
}
