// libsndfile's messages as the tool's own: a reading and a writing both
// quote them after the file's name.
#pragma once

#include <sndfile.h>

#include <mutex>
#include <string>

// libsndfile's message for `file` (null: the last failed open), without
// its "System error" prefix and final stop.
inline std::string libraryMessage(SNDFILE* file) {
    std::string message = sf_strerror(file);
    while (!message.empty() && (message.back() == '.' || message.back() == '\n')) message.pop_back();
    const std::string system = "System error : ";
    if (message.compare(0, system.size(), system) == 0) message.erase(0, system.size());
    return message;
}

// libsndfile keeps a failed open's error in one number for the whole
// process, which every other open sets again: a batch's jobs, opening side
// by side, would read each other's ("No Error" for "Format not
// recognised"). So every open takes this lock, and a failed one's message
// is read before it lets go. An open reads or writes a header, never the
// audio, so no job waits long for another.
inline std::mutex& libraryOpenLock() {
    static std::mutex lock;
    return lock;
}

// `open()`'s file, or null with `message` set to why.
template <typename Open>
SNDFILE* openWithMessage(Open open, std::string& message) {
    std::lock_guard<std::mutex> held(libraryOpenLock());
    SNDFILE* file = open();
    if (!file) message = libraryMessage(nullptr);
    return file;
}
