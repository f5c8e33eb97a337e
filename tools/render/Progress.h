// A progress line on stderr while files render: bar and percentage when the
// length is known, elapsed time, speed (seconds of audio per second), and
// time left. Drawn only on a terminal, fitted to its width, redrawn from a
// thread of its own a few times a second.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class Progress {
public:
    // Draws only when `enabled` and stderr is a terminal.
    Progress(bool enabled, int files);
    ~Progress();  // clears the line
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // A file starts: its length in frames (-1 when unknown) and rate.
    void fileStarted(std::int64_t frames, int sampleRate);
    void framesDone(std::int64_t frames, int sampleRate);
    void fileFinished();
    // Clears the line for other output; drawing resumes at the next tick.
    void stop();
    // Prints a line of text on stderr where the progress line was.
    void say(const std::string& text);

    // The line for a width in columns; public for tests.
    static std::string line(int columns, double elapsed, double audioSeconds, double totalSeconds,
                            int filesDone, int files);
    // Whether a line is on the screen now, for a signal handler to end it.
    static bool onScreen();

private:
    void draw();
    void run();

    bool enabled_;
    int files_;
    std::atomic<int> filesStarted_{0}, filesDone_{0};
    std::atomic<std::int64_t> audioMicros_{0}, totalMicros_{0};
    std::atomic<bool> unknownLength_{false};
    std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};
