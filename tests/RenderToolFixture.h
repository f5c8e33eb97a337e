// Runs the built dav-render in a scratch folder and reads what it wrote.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host_binding/Opcodes.h"
#include "support/PluginFixture.h"
#include "support/Signals.h"

struct Result {
    int status;
    std::string out, err;
};

// A file that cannot be opened gives an empty string, the same as an empty file, so a test that
// cares must check for existence separately.
inline std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Single quotes keep the shell from touching spaces and dollar signs, but a path that itself holds
// a single quote would break out of them.
inline std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Samples come out as left 0, right 0, left 1, right 1, so the result has twice as many entries as
// the buffer has frames.
inline std::vector<float> interleave(const StereoBuffer& b) {
    std::vector<float> v;
    for (std::size_t i = 0; i < b.frames(); ++i) v.push_back(b.left[i]), v.push_back(b.right[i]);
    return v;
}

// `value` in `width` bytes, as a header holds it.
inline std::string bytesOf(std::uint64_t value, int width, bool bigEndian) {
    std::string out(static_cast<std::size_t>(width), '\0');
    // Byte i is the value shifted right by 8 * i, lowest byte first: 0x7ffff000 in 4 bytes is 00
    // f0 ff 7f, and 7f ff f0 00 when big-endian. `width` must not exceed 8, since a 64-bit value
    // cannot be shifted further.
    for (int i = 0; i < width; ++i)
        out[static_cast<std::size_t>(bigEndian ? width - 1 - i : i)] = static_cast<char>(value >> (8 * i) & 0xFF);
    return out;
}

// Comparing bytes is stricter than ==: 0.0 and -0.0 differ, while two NaNs with the same bits
// match. The empty case is settled first because data() may then be null.
inline bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

class RenderTool : public PluginTest {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/dav-render-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // Write permission is given back first, because a folder without it would keep its entries
        // from being removed.
        std::system(("chmod -R u+w '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'").c_str());
    }

    // A shell command, with stdin from /dev/null unless it says otherwise.
    Result sh(const std::string& command) {
        // Both capture files lie in the scratch folder while the command runs and are removed
        // before returning, so files() does not list them afterwards.
        const std::string out = dir + "/.stdout", err = dir + "/.stderr";
        // The braces make a whole list of commands share these redirections, while a redirection
        // inside the command still wins. The command must not end in `;` or `&`, as a semicolon
        // follows it.
        const std::string full = "{ " + command + "; } < /dev/null > '" + out + "' 2> '" + err + "'";
        const int raw = std::system(full.c_str());
        // The status is the shell's exit code; -1 means that the shell itself did not exit
        // normally.
        Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
        std::remove(out.c_str());
        std::remove(err.c_str());
        return r;
    }
    Result run(const std::string& args) { return sh(tool() + " " + args); }
    static std::string tool() { return "'" DAV_RENDER_PATH "'"; }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    std::string q(const std::string& name) const { return quoted(at(name)); }

    // Hidden names are listed too, so a leftover temporary file shows up in a comparison. A folder
    // that cannot be opened gives an empty set.
    std::set<std::string> files(const std::string& sub = "") {
        std::set<std::string> names;
        if (DIR* d = opendir((sub.empty() ? dir : at(sub)).c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
            closedir(d);
        }
        return names;
    }

    // Writes interleaved samples as a sound file of the given format.
    void writeSound(const std::string& name, const std::vector<float>& samples, int channels,
                    int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT, int rate = 48000) {
        SF_INFO info{};
        info.channels = channels;
        info.samplerate = rate;
        info.format = format;
        SNDFILE* f = sf_open(at(name).c_str(), SFM_WRITE, &info);
        // A fatal assertion leaves only this helper, not the test that called it, and needs a
        // function returning void.
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        // libsndfile counts frames here, not samples: 4000 stereo samples are 2000 frames.
        sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels)));
        sf_close(f);
    }

    void cutTo(const std::string& name, long long bytes) { ASSERT_EQ(truncate(at(name).c_str(), bytes), 0); }
    long long sizeOf(const std::string& name) { return static_cast<long long>(slurp(at(name)).size()); }
    // Overwrites `width` bytes at `skip` past the first `marker` in the file.
    void patch(const std::string& name, const std::string& marker, std::size_t skip, std::uint64_t value, int width,
               bool bigEndian) {
        std::string data = slurp(at(name));
        // `skip` counts from the marker's first byte, so 4 with "data" steps over the four letters
        // to the field behind them.
        const std::size_t where = data.find(marker);
        ASSERT_NE(where, std::string::npos) << marker << " in " << name;
        data.replace(where + skip, static_cast<std::size_t>(width), bytesOf(value, width, bigEndian));
        // The temporary stream closes at the end of this statement, so the next patch reads the
        // finished file.
        std::ofstream(at(name), std::ios::binary) << data;
    }

    std::vector<float> readSound(const std::string& name, SF_INFO& info) {
        // libsndfile expects the format field to be zero when it opens a file for reading, so
        // leftovers from an earlier call are cleared.
        info = SF_INFO{};
        SNDFILE* f = sf_open(at(name).c_str(), SFM_READ, &info);
        if (!f) {
            // ASSERT macros cannot be used in a function that returns a value, so the failure is
            // recorded and an empty vector returned.
            ADD_FAILURE() << "cannot read " << name << ": " << sf_strerror(nullptr);
            return {};
        }
        // A stream's length fields may say "as long as it goes": read to the end.
        std::vector<float> samples, block(4096 * static_cast<std::size_t>(info.channels));
        sf_count_t got;
        // Only the frames just read are appended, as the last block is usually short: 22050 frames
        // are five blocks of 4096 and one of 1570.
        while ((got = sf_readf_float(f, block.data(), 4096)) > 0)
            samples.insert(samples.end(), block.begin(), block.begin() + got * info.channels);
        sf_close(f);
        return samples;
    }
    std::vector<float> readSound(const std::string& name) {
        SF_INFO info;
        return readSound(name, info);
    }

    // What a host gets from the plug-in for the same input and settings.
    StereoBuffer hosted(const StereoBuffer& input, float freq, float amount, int rate, int block) {
        auto plugin = instantiate();
        StereoBuffer in = input, out(input.frames());
        inFreshThread([&] {
            plugin->setParameter(0, freq);
            plugin->setParameter(1, amount);
            plugin->dispatch(effOpen);
            plugin->dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
            plugin->dispatch(effSetBlockSize, 0, block);
            plugin->dispatch(effMainsChanged, 0, 1);
            // The last call gets what is left: 3000 frames in blocks of 512 make five full blocks
            // and one of 440.
            for (std::size_t at = 0; at < in.frames(); at += static_cast<std::size_t>(block)) {
                const auto n = std::min<std::size_t>(static_cast<std::size_t>(block), in.frames() - at);
                plugin->processReplacing(in.channels(at), out.channels(at), static_cast<std::int32_t>(n));
            }
        });
        return out;
    }

    std::string dir;
};
