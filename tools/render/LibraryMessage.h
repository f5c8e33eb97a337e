// libsndfile's messages as the tool's own: a reading and a writing both
// quote them after the file's name.
#pragma once

#include <sndfile.h>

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
