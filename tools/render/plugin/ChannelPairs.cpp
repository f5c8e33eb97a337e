#include "tools/render/plugin/ChannelPairs.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "host_binding/Opcodes.h"
#include "tools/render/plugin/PairLayout.h"

// A thread that runs one task at a time for its owner, so that a channel
// pair keeps one thread, and so one noise sequence, for the whole file.
class TaskThread {
public:
    TaskThread() : thread_([this] { loop(); }) {}
    ~TaskThread() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void post(std::function<void()> task) {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = std::move(task);
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !task_; });
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    }

private:
    void loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return quit_ || task_; });
            if (!task_) return;
            lock.unlock();
            std::exception_ptr error;
            try {
                task_();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            error_ = error;
            task_ = nullptr;
            changed_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> task_;
    std::exception_ptr error_;
    bool quit_ = false;
    std::thread thread_;
};

// Two channels of a file (or one, fed to both inputs) through one instance.
class ChannelPair {
public:
    ChannelPair(const LoadedModule& module, const RenderSettings& settings, int first, int count, int rate)
        : plugin_(module), first_(first), count_(count), block_(settings.blockSize) {
        plugin_.apply(settings);
        PluginInstance& p = plugin_.instance();
        p.dispatch(effOpen);
        p.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        p.dispatch(effSetBlockSize, 0, block_);
        p.dispatch(effMainsChanged, 0, 1);
        for (auto* v : {&inL_, &inR_, &outL_, &outR_}) v->resize(static_cast<std::size_t>(block_));
    }
    ~ChannelPair() { plugin_.instance().dispatch(effMainsChanged, 0, 0); }

    HostedPlugin& plugin() { return plugin_; }

    void process(const float* in, float* out, std::size_t frames, int channels) {
        const std::size_t stride = static_cast<std::size_t>(channels), first = static_cast<std::size_t>(first_);
        float* ins[2] = {inL_.data(), inR_.data()};
        float* outs[2] = {outL_.data(), outR_.data()};
        for (std::size_t at = 0; at < frames; at += static_cast<std::size_t>(block_)) {
            const std::size_t n = std::min(frames - at, static_cast<std::size_t>(block_));
            splitPair(in + at * stride, stride, first, count_, inL_.data(), inR_.data(), n);
            plugin_.instance().processReplacing(ins, outs, static_cast<std::int32_t>(n));
            joinPair(outL_.data(), outR_.data(), stride, first, count_, out + at * stride, n);
        }
    }

private:
    HostedPlugin plugin_;
    int first_, count_, block_;
    std::vector<float> inL_, inR_, outL_, outR_;
};

ChannelPairs::ChannelPairs(const LoadedModule& module, const RenderSettings& settings, int channels, int rate)
    : channels_(channels) {
    const int count = (channels + 1) / 2;
    if (count == 1) {
        pairs_.emplace_back(new ChannelPair(module, settings, 0, channels, rate));
        return;
    }
    pairs_.resize(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) threads_.emplace_back(new TaskThread);
    each([&](int k) {
        pairs_[static_cast<std::size_t>(k)].reset(
            new ChannelPair(module, settings, 2 * k, std::min(2, channels - 2 * k), rate));
    });
}

ChannelPairs::~ChannelPairs() {
    if (threads_.empty()) return;
    try {
        each([&](int k) { pairs_[static_cast<std::size_t>(k)].reset(); });
    } catch (...) {
    }
}

HostedPlugin& ChannelPairs::first() { return pairs_.front()->plugin(); }

void ChannelPairs::process(const float* in, float* out, std::size_t frames) {
    if (threads_.empty()) return pairs_.front()->process(in, out, frames, channels_);
    each([&](int k) { pairs_[static_cast<std::size_t>(k)]->process(in, out, frames, channels_); });
}

void ChannelPairs::each(const std::function<void(int)>& task) {
    for (std::size_t k = 0; k < threads_.size(); ++k)
        threads_[k]->post([&task, k] { task(static_cast<int>(k)); });
    std::exception_ptr error;
    for (auto& t : threads_) {
        try {
            t->wait();
        } catch (...) {
            if (!error) error = std::current_exception();
        }
    }
    if (error) std::rethrow_exception(error);
}
