// A failure the command line reports: one message, and the exit status.
#pragma once

#include <stdexcept>
#include <string>

struct ToolError : std::runtime_error {
    static constexpr int kFailure = 1;
    static constexpr int kUsage = 2;
    ToolError(const std::string& message, int status = kFailure)
        : std::runtime_error(message), status(status) {}
    int status;
};
