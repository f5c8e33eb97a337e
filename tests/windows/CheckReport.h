// The tally a check program keeps: each check printed as it is made, "ok"
// or "FAILED" and what it holds, so that a run's log reads on its own, and
// the counts at the end, whose exit status fails the stage on any failure.
#pragma once

#include <cstdio>
#include <string>

class CheckReport {
public:
    void operator()(bool ok, const std::string& what) {
        std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
        ok ? ++passed_ : ++failed_;
    }

    // The counts printed; the program's exit status.
    int finish() const {
        std::printf("%d passed, %d failed\n", passed_, failed_);
        return failed_ == 0 ? 0 : 1;
    }

private:
    int passed_ = 0, failed_ = 0;
};
