/*
 * Keeps one status line on stderr up to date while files are processed. Callers report files and
 * frames, which are summed as microseconds of audio, and a thread turns the sums into a line about
 * five times a second. Drawing, erasing and messages happen under one mutex, and a flag records
 * whether a line is on screen, so that text from say() does not mix with it. Without a terminal on
 * stderr no thread starts and nothing is drawn, but say() still prints.
 */
#include "tools/render/Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Shared by every Progress object, so onScreen() can answer without one.
std::atomic<bool> shown{false};

int terminalColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// Rounds to whole seconds first, so 59.6 shows as 1:00, and 3661 shows as 1:01:01. Negative or
// non-finite times show as 0:00.
std::string clock(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& p : parts) text += (text.empty() ? "" : "  ") + p;
    return text;
}

}  // namespace

// Builds a long and a short wording side by side, then picks the one that fits `columns`. A
// totalSeconds of 0 means the length is unknown and leaves out percentage, time left and bar.
std::string Progress::line(int columns, double elapsed, double audioSeconds, double totalSeconds,
                           int filesDone, int files) {
    // One column short of the width: a line that fills it wraps on some
    // terminals.
    const std::size_t width = static_cast<std::size_t>(columns > 1 ? columns - 1 : 1);
    const double speed = elapsed > 0 ? audioSeconds / elapsed : 0;
    const bool known = totalSeconds > 0;
    const double fraction = known ? std::min(1.0, audioSeconds / totalSeconds) : 0;
    char number[48];
    std::vector<std::string> longForm, shortForm;
    if (files > 1) {
        std::snprintf(number, sizeof number, "%d/%d files", filesDone, files);
        longForm.push_back(number);
        std::snprintf(number, sizeof number, "%d/%d", filesDone, files);
        shortForm.push_back(number);
    }
    if (known) {
        // The cast truncates, so 99.9% shows as 99% and 100% appears only when the reported audio
        // reaches the total.
        std::snprintf(number, sizeof number, "%3d%%", static_cast<int>(fraction * 100));
        longForm.push_back(number), shortForm.push_back(number);
    }
    longForm.push_back(clock(elapsed) + " elapsed");
    shortForm.push_back(clock(elapsed));
    std::snprintf(number, sizeof number, "%.1fx real time", speed);
    longForm.push_back(number);
    std::snprintf(number, sizeof number, "%.0fx", speed);
    shortForm.push_back(number);
    if (known && speed > 0) {
        // With 120 of 600 seconds done in 10, the speed is 12 and 480 / 12 leaves 0:40. Audio
        // beyond the total gives a negative time, which clock() shows as zero.
        const std::string left = clock((totalSeconds - audioSeconds) / speed);
        longForm.push_back(left + " left");
        shortForm.push_back(left + " left");
    }
    std::string text = joined(longForm);
    // Room for a bar matters more than words.
    if (text.size() + (known ? 12 : 0) > width) text = joined(shortForm);
    // The bar takes what room is left, if that is enough to read.
    if (known && text.size() + 10 <= width) {
        // The 3 is for two brackets and a space. On 80 columns a text of 60 leaves 79 - 60 - 3 =
        // 16 cells, 8 of them filled at one half.
        const std::size_t inside = std::min<std::size_t>(40, width - text.size() - 3);
        const std::size_t filled = static_cast<std::size_t>(fraction * static_cast<double>(inside));
        text = "[" + std::string(filled, '#') + std::string(inside - filled, '-') + "] " + text;
    }
    if (text.size() > width) text.resize(width);
    return text;
}

bool Progress::onScreen() { return shown.load(); }

Progress::Progress(bool enabled, int files)
    : enabled_(enabled && isatty(STDERR_FILENO)), files_(files), start_(std::chrono::steady_clock::now()) {
    // Started in the body, when the members that run() uses have been initialised.
    if (enabled_) thread_ = std::thread([this] { run(); });
}

Progress::~Progress() {
    if (!enabled_) return;
    {
        // Setting the flag under the mutex keeps the thread from testing it and then missing the
        // wake-up. The lock has to be gone before join(), since run() needs the mutex to return.
        // Only after the join is the line erased, when nothing can draw it again.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    stop();
}

void Progress::fileStarted(std::int64_t frames, int sampleRate) {
    // A single file of unknown length makes the total useless, so draw() reports none from then
    // on.
    if (frames < 0 || sampleRate <= 0)
        unknownLength_ = true;
    else
        totalMicros_ += static_cast<std::int64_t>(1e6 * static_cast<double>(frames) / sampleRate);
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    ++filesStarted_;
    wake_.notify_all();
}

void Progress::framesDone(std::int64_t frames, int sampleRate) {
    // Dividing by each file's own rate lets different rates be added: 48000 frames at 48 kHz are
    // 1000000 microseconds.
    if (sampleRate > 0) audioMicros_ += static_cast<std::int64_t>(1e6 * static_cast<double>(frames) / sampleRate);
}

void Progress::fileFinished() { ++filesDone_; }

void Progress::stop() {
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // exchange() reads and clears the flag in one step, so a line is erased once and no escape
    // codes go out when there is none.
    if (shown.exchange(false)) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
}

// Erases the status line and prints under the same lock, so the thread cannot draw in between. It
// puts the line back on a later pass.
void Progress::say(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (enabled_ && shown.exchange(false)) std::fputs("\r\033[K", stderr);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

// run() calls this with mutex_ held.
void Progress::draw() {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double total = unknownLength_ ? 0.0 : static_cast<double>(totalMicros_) / 1e6;
    const std::string text = line(terminalColumns(), elapsed, static_cast<double>(audioMicros_) / 1e6,
                                  total, filesDone_, files_);
    // The carriage return overwrites the old line in place, and the escape code clears what a
    // longer one left behind.
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
    shown = true;
}

void Progress::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        // Nothing to say before a file has told its length.
        if (filesStarted_ > 0) draw();
        // Waiting releases the mutex, which is when the other methods get their turn. An early
        // wake-up does no harm: it only redraws or ends the loop sooner.
        wake_.wait_for(lock, std::chrono::milliseconds(200));
    }
}
