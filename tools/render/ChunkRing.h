// The slots a long render's chunks pass through, between the threads of its
// stages: stage 0 fills a slot (reads), stage 1 works on it (the plug-in),
// and every later stage reads it (writing, each meter); a slot is filled
// again once every later stage is done with it. So a file of any length
// takes the same few slots, and each stage runs beside the others, at the
// speed of the slowest.
//
// Chunks are numbered from 0 and go through every stage in order; chunk n
// lives in slot n % slots(). A stage that has to wait sleeps until a few
// chunks are ready for it (or none will come), so that a fast stage does
// not wake for every chunk; the last to go to sleep first wakes any stage
// that could go on, so that no two stages wait for each other's batch.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class ChunkRing {
public:
    ChunkRing(std::size_t slots, std::size_t stages);  // stages >= 3
    std::size_t slots() const { return slots_; }

    // Waits until `stage` may take chunk n; false when it never will (the
    // chunks ended before n, or the ring stopped).
    bool wait(std::size_t stage, std::int64_t n);
    // `stage` is done with chunk n, and so with every chunk before it.
    void done(std::size_t stage, std::int64_t n);
    // Stage 0: the chunks done are all there are.
    void end();
    // Stage 1: chunks from n on will not come (it failed at n); the later
    // stages finish those before, and stage 0 stops.
    void cut(std::int64_t n);
    // Every stage stops: each wait returns false from now on.
    void stop();

private:
    bool ready(std::size_t stage, std::int64_t n) const;
    bool over(std::size_t stage, std::int64_t n) const;
    bool settled(std::size_t stage, std::int64_t n) const { return ready(stage, n) || over(stage, n); }
    void wakeWhoCanGoOn(std::size_t except, std::int64_t batch);

    const std::size_t slots_;
    std::mutex mutex_;
    std::vector<std::condition_variable> wake_;
    std::vector<std::int64_t> done_;     // chunks each stage is done with
    std::vector<std::int64_t> waiting_;  // the chunk each stage waits for, or -1
    std::vector<bool> woken_;            // and whether it was woken for it
    std::vector<bool> finished_;         // whose wait said no more
    std::int64_t total_ = -1, cutAt_ = -1;
    bool stopped_ = false;
};
