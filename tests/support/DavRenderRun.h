// dav-render run on audio a test holds, for the bits of a host's output to
// compare with: the input written as a float WAV, the built tool
// (DAV_RENDER_PATH) run on it through the VST 2.x module (DAV_MODULE_PATH)
// with the options given, and its float output read back, in a scratch
// folder removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/Channels.h"

// dav-render's output for `input` at `rate` with `options`, or nothing
// (with a failure added) when it did not render.
inline Channels davRender(const Channels& input, int rate, const std::string& options) {
    char pattern[] = "/tmp/dav-vst3-host-XXXXXX";
    if (!mkdtemp(pattern)) {
        ADD_FAILURE() << "no scratch folder";
        return {};
    }
    const std::string dir = pattern, in = dir + "/in.wav", out = dir + "/out.wav";
    const std::size_t frames = input.empty() ? 0 : input[0].size();
    SF_INFO info{};
    info.channels = static_cast<int>(input.size());
    info.samplerate = rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::vector<float> interleaved;
    for (std::size_t n = 0; n < frames; ++n)
        for (const auto& channel : input) interleaved.push_back(channel[n]);
    if (SNDFILE* f = sf_open(in.c_str(), SFM_WRITE, &info)) {
        sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(frames));
        sf_close(f);
    }
    const std::string command = "'" DAV_RENDER_PATH "' -q '" + in + "' '" + out + "' --plugin '" DAV_MODULE_PATH "' " +
                                options + " > '" + dir + "/log' 2>&1";
    const int status = std::system(command.c_str());
    Channels rendered;
    SF_INFO got{};
    SNDFILE* f = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? sf_open(out.c_str(), SFM_READ, &got) : nullptr;
    if (!f) {
        ADD_FAILURE() << "dav-render " << options << " did not render (status " << status << ")";
    } else {
        std::vector<float> samples(static_cast<std::size_t>(got.frames * got.channels));
        sf_readf_float(f, samples.data(), got.frames);
        sf_close(f);
        rendered.assign(static_cast<std::size_t>(got.channels), std::vector<float>(static_cast<std::size_t>(got.frames)));
        for (std::size_t n = 0; n < static_cast<std::size_t>(got.frames); ++n)
            for (std::size_t c = 0; c < rendered.size(); ++c) rendered[c][n] = samples[n * rendered.size() + c];
    }
    std::system(("rm -rf '" + dir + "'").c_str());
    return rendered;
}
