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

// Settings in the units a user types, each beside dav-render's options for
// the same setting, which every face's host must sound as: the top and the
// bottom of each range, off, and values between the steps a host shows.
struct UserSetting {
    double hz, db;
    const char* options;
};
inline const UserSetting kUserSettings[] = {
    {6500.0, -26.0, "--freq 6500Hz --amount -26dB"},
    {5321.7, -31.3, "--freq 5321.7Hz --amount -31.3dB"},
    {5000.0, -20.0, "--freq 5000Hz --amount -20dB"},
    {8000.0, -20.0, "--freq 8000Hz --amount -20dB"},
    {8000.0, -70.0, "--freq 8000Hz --amount off"},
    {5000.0, -70.0, "--freq 5000Hz --amount off"},
    {7777.7, -44.4, "--freq 7777.7Hz --amount -44.4dB"},
};

// The rates most sessions run at.
inline const int kCommonRates[] = {44100, 48000, 96000};

// Every rate the effect takes, in an order that moves one instance up and
// down between them as a host moves a session.
inline const int kEveryRate[] = {44100, 8000, 22050, 32000, 96000, 48000, 88200, 176400, 192000, 384000, 11025};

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

// Each of `settings` (each with dav-render's `options` for it) at each of
// the common rates: what `render(input, rate, setting)` gives, music at
// that rate in, must be dav-render's output for the same setting bit for
// bit.
template <class Setting, std::size_t N, class Render>
void expectSoundsAsDavRender(const Setting (&settings)[N], Render render) {
    for (const int rate : kCommonRates) {
        const Channels input = music(rate);
        for (const Setting& s : settings) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + s.options);
            EXPECT_EQ(firstDifference(render(input, rate, s), davRender(input, rate, s.options)), "");
        }
    }
}
