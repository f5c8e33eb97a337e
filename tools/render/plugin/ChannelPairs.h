// All of a file's channels through the plug-in: two channels (or one, fed
// to both inputs) through each instance. A file of one or two channels runs
// on the caller's thread; for more, each pair has an instance and a thread
// of its own for the whole file, and so one noise sequence, as it would
// rendered alone.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "tools/render/RenderSettings.h"
#include "tools/render/plugin/HostedPlugin.h"

class ChannelPair;
class TaskThread;

class ChannelPairs {
public:
    // Makes, sets and switches on one instance a pair, each on its pair's
    // thread; throws ToolError.
    ChannelPairs(const LoadedModule& module, const RenderSettings& settings, int channels, int rate);
    ~ChannelPairs();
    ChannelPairs(const ChannelPairs&) = delete;
    ChannelPairs& operator=(const ChannelPairs&) = delete;

    // The first pair's instance, to ask what the settings show.
    HostedPlugin& first();
    // Interleaved frames of all the channels in, the same out.
    void process(const float* in, float* out, std::size_t frames);

private:
    // Runs `task` for every pair on its thread, all at once.
    void each(const std::function<void(int)>& task);
    int channels_;
    std::vector<std::unique_ptr<ChannelPair>> pairs_;
    std::vector<std::unique_ptr<TaskThread>> threads_;
};
