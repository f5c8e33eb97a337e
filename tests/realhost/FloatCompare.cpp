// Compares a host's float output with dav-render's, sample by sample and bit
// by bit, and makes the silence-padded inputs that line dav-render's noise
// up with a host that ran the plug-in on silence first.
//
//   float-compare pad IN OUT ZEROS [FRAMES]  OUT = ZEROS silent frames, then IN
//                                            (its first FRAMES frames only)
//   float-compare loud HOST REF IN           where |IN| >= 2^-8, HOST == REF;
//                                            and HOST != IN somewhere (the
//                                            plug-in ran)
//   float-compare shifted HOST REF ZEROS [FRAMES]
//                                            HOST[n] == REF[ZEROS + n] (for the
//                                            first FRAMES frames only)
//   float-compare same HOST REF              HOST == REF, as long and bit for
//                                            bit (a host that ran the whole
//                                            file from the start)
// Exit status: 0 when the files agree, 1 when they differ, 2 on bad use.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Audio {
    std::vector<float> samples;  // interleaved
    int channels = 0;
    int rate = 0;
    std::int64_t frames() const { return channels ? std::int64_t(samples.size()) / channels : 0; }
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "float-compare: %s\n", message.c_str());
    std::exit(2);
}

// Only float files: an integer file would have been rounded on the way, and
// reading it as float would hide that.
Audio readFloat(const char* path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file) fail(std::string(path) + ": " + sf_strerror(nullptr));
    if ((info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT) fail(std::string(path) + ": not 32-bit float");
    Audio audio;
    audio.channels = info.channels;
    audio.rate = info.samplerate;
    audio.samples.resize(std::size_t(info.frames) * std::size_t(info.channels));
    if (sf_readf_float(file, audio.samples.data(), info.frames) != info.frames)
        fail(std::string(path) + ": short read");
    sf_close(file);
    return audio;
}

void writeFloat(const char* path, const Audio& audio) {
    SF_INFO info{};
    info.channels = audio.channels;
    info.samplerate = audio.rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (!file) fail(std::string(path) + ": " + sf_strerror(nullptr));
    if (sf_writef_float(file, audio.samples.data(), audio.frames()) != audio.frames())
        fail(std::string(path) + ": short write");
    sf_close(file);
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::int64_t count(const char* text) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (*text == 0 || *end != 0 || value < 0) fail(std::string("not a frame count: ") + text);
    return value;
}

void requireSameShape(const Audio& a, const Audio& b) {
    if (a.channels != b.channels || a.rate != b.rate)
        fail("the files differ in channels or rate");
}

int pad(const char* in, const char* out, std::int64_t zeros, std::int64_t limit) {
    const Audio input = readFloat(in);
    Audio padded;
    padded.channels = input.channels;
    padded.rate = input.rate;
    const std::int64_t frames = std::min(limit, input.frames());
    padded.samples.assign(std::size_t(zeros * input.channels), 0.0f);
    padded.samples.insert(padded.samples.end(), input.samples.begin(),
                          input.samples.begin() + frames * input.channels);
    writeFloat(out, padded);
    return 0;
}

int loud(const char* hostPath, const char* refPath, const char* inPath) {
    const Audio host = readFloat(hostPath), ref = readFloat(refPath), in = readFloat(inPath);
    requireSameShape(host, ref);
    requireSameShape(host, in);
    if (host.frames() != ref.frames() || host.frames() != in.frames()) {
        std::printf("lengths differ: host %lld, dav-render %lld, input %lld frames\n",
                    (long long)host.frames(), (long long)ref.frames(), (long long)in.frames());
        return 1;
    }
    const float threshold = std::ldexp(1.0f, -8);
    std::int64_t compared = 0, differing = 0, changed = 0;
    for (std::size_t i = 0; i < host.samples.size(); ++i) {
        if (!sameBits(host.samples[i], in.samples[i])) ++changed;
        if (!(std::fabs(in.samples[i]) >= threshold)) continue;
        ++compared;
        if (!sameBits(host.samples[i], ref.samples[i])) {
            if (differing++ < 5)
                std::printf("sample %zu (frame %zu): host %.9g, dav-render %.9g\n", i,
                            i / std::size_t(host.channels), host.samples[i], ref.samples[i]);
        }
    }
    std::printf("%lld of %zu samples have |input| >= 2^-8; %lld differ from dav-render; "
                "%lld differ from the input\n",
                (long long)compared, host.samples.size(), (long long)differing, (long long)changed);
    // With nothing compared, or output that is the input untouched (the
    // plug-in never ran), agreement would prove nothing.
    return compared > 0 && differing == 0 && changed > 0 ? 0 : 1;
}

int shifted(const Audio& host, const Audio& ref, std::int64_t zeros, std::int64_t limit) {
    requireSameShape(host, ref);
    const std::int64_t frames = std::min(limit, host.frames());
    if (ref.frames() - zeros < frames) {
        std::printf("dav-render's output is %lld frames, too short for %lld + %lld\n",
                    (long long)ref.frames(), (long long)zeros, (long long)frames);
        return 1;
    }
    const std::size_t offset = std::size_t(zeros * host.channels);
    std::int64_t differing = 0;
    for (std::size_t i = 0; i < std::size_t(frames * host.channels); ++i) {
        if (sameBits(host.samples[i], ref.samples[offset + i])) continue;
        if (differing++ < 5 && limit == INT64_MAX)
            std::printf("sample %zu (frame %zu): host %.9g, dav-render %.9g\n", i,
                        i / std::size_t(host.channels), host.samples[i], ref.samples[offset + i]);
    }
    if (limit == INT64_MAX)
        std::printf("%lld of %lld samples differ from dav-render's after %lld frames of silence\n",
                    (long long)differing, (long long)(frames * host.channels), (long long)zeros);
    return frames > 0 && differing == 0 ? 0 : 1;
}

// Shifted by nothing compares only as much as the host wrote: a host that
// cut the file short would agree.
int same(const char* hostPath, const char* refPath) {
    const Audio host = readFloat(hostPath), ref = readFloat(refPath);
    requireSameShape(host, ref);
    if (host.frames() != ref.frames()) {
        std::printf("lengths differ: host %lld, reference %lld frames\n", (long long)host.frames(),
                    (long long)ref.frames());
        return 1;
    }
    return shifted(host, ref, 0, INT64_MAX);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "pad" && (argc == 5 || argc == 6))
        return pad(argv[2], argv[3], count(argv[4]), argc == 6 ? count(argv[5]) : INT64_MAX);
    if (mode == "loud" && argc == 5) return loud(argv[2], argv[3], argv[4]);
    if (mode == "shifted" && (argc == 5 || argc == 6))
        return shifted(readFloat(argv[2]), readFloat(argv[3]), count(argv[4]),
                       argc == 6 ? count(argv[5]) : INT64_MAX);
    if (mode == "same" && argc == 4) return same(argv[2], argv[3]);
    fail("usage: float-compare pad IN OUT ZEROS [FRAMES] | loud HOST REF IN | "
         "shifted HOST REF ZEROS [FRAMES] | same HOST REF");
}
