// dav-render's reading of one input by two routes in one process: written
// to a file and read by its name, and sent through a pipe and read as a
// stream. The channels, rate, format, every sample bit for bit and the
// failure's message (the input's name aside) must be the same; any
// difference traps.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tools/render/ToolError.h"
#include "tools/render/input/InputAudio.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// No more than the render loop would read of a file this small decoded
// into many frames.
constexpr std::size_t kMostSamples = std::size_t{1} << 20;

struct Outcome {
    int channels = 0, rate = 0, format = 0;
    std::vector<float> samples;
    std::string error;
};

Outcome readAll(const std::string& path) {
    Outcome o;
    try {
        InputAudio input(path);
        o.channels = input.channels(), o.rate = input.sampleRate(), o.format = input.format();
        // As renderJob: a file without channels or a rate goes no further.
        if (o.channels < 1 || o.rate < 1) return o;
        const auto channels = static_cast<std::size_t>(o.channels);
        const std::size_t frames = std::max<std::size_t>(1, 4096 / channels);
        std::vector<float> block(frames * channels);
        for (std::int64_t got; o.samples.size() < kMostSamples &&
                               (got = input.read(block.data(), static_cast<std::int64_t>(frames))) > 0;)
            o.samples.insert(o.samples.end(), block.begin(), block.begin() + got * o.channels);
    } catch (const ToolError& e) {
        o.error = e.what();
        const std::string shown = "'" + path + "'";
        for (std::size_t at; (at = o.error.find(shown)) != std::string::npos;) o.error.replace(at, shown.size(), "the input");
    }
    return o;
}

std::string folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    signal(SIGPIPE, SIG_IGN);  // the stream's writer meets a reader that is done
    char pattern[] = "/tmp/dav-route-fuzz-XXXXXX";
    check(mkdtemp(pattern) != nullptr);
    folder = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = folder + "/input";
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(fd >= 0 && write(fd, data, size) == static_cast<ssize_t>(size) && close(fd) == 0);
    const Outcome named = readAll(file);

    int ends[2];
    check(pipe2(ends, O_CLOEXEC) == 0);
    std::thread writer([&] {
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = write(ends[1], data + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        close(ends[1]);
    });
    const Outcome streamed = readAll("/dev/fd/" + std::to_string(ends[0]));
    close(ends[0]);
    writer.join();

    check(named.error == streamed.error);
    check(named.channels == streamed.channels && named.rate == streamed.rate && named.format == streamed.format);
    check(named.samples.size() == streamed.samples.size());
    check(named.samples.empty() ||
          std::memcmp(named.samples.data(), streamed.samples.data(), named.samples.size() * sizeof(float)) == 0);
    std::remove(file.c_str());
    return 0;
}
