// Checks a host's float output of a render in which the plug-in's bypass
// was switched on at a known frame: every sample finite; before the switch
// the output differs from the input somewhere (the plug-in added its air);
// from SWITCH + SETTLE on, the output is the input, bit for bit (the
// crossfade is over, and the host's own blocks may delay the switch).
//
//   bypass-check HOST IN SWITCH SETTLE
// Exit status: 0 when all three hold, 1 when one does not, 2 on bad use.
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "bypass-check: %s\n", message.c_str());
    std::exit(2);
}

// Float files only: an integer file would have been rounded on the way.
std::vector<float> readFloat(const char* path, int& channels) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file) fail(std::string(path) + ": " + sf_strerror(nullptr));
    if ((info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT) fail(std::string(path) + ": not 32-bit float");
    channels = info.channels;
    std::vector<float> samples(std::size_t(info.frames) * std::size_t(info.channels));
    if (sf_readf_float(file, samples.data(), info.frames) != info.frames) fail(std::string(path) + ": short read");
    sf_close(file);
    return samples;
}

std::int64_t count(const char* text) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (*text == 0 || *end != 0 || value < 0) fail(std::string("not a frame count: ") + text);
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) fail("usage: bypass-check HOST IN SWITCH SETTLE");
    int hostChannels = 0, inChannels = 0;
    const std::vector<float> host = readFloat(argv[1], hostChannels), in = readFloat(argv[2], inChannels);
    const std::int64_t switched = count(argv[3]), settled = switched + count(argv[4]);
    if (hostChannels != inChannels || host.size() != in.size()) fail("the files differ in channels or length");
    const std::int64_t frames = std::int64_t(host.size()) / hostChannels;
    if (settled >= frames) fail("the switch settles after the end");

    std::int64_t nonFinite = 0, changedBefore = 0, changedAfter = 0, firstChangedAfter = -1;
    for (std::size_t i = 0; i < host.size(); ++i) {
        const std::int64_t frame = std::int64_t(i) / hostChannels;
        if (!std::isfinite(host[i])) ++nonFinite;
        if (std::memcmp(&host[i], &in[i], sizeof(float)) == 0) continue;
        if (frame < switched) ++changedBefore;
        if (frame >= settled && changedAfter++ == 0) firstChangedAfter = frame;
    }
    std::printf("%lld non-finite samples; %lld samples changed before the switch at frame %lld; "
                "%lld changed from frame %lld on",
                (long long)nonFinite, (long long)changedBefore, (long long)switched, (long long)changedAfter,
                (long long)settled);
    if (firstChangedAfter >= 0) std::printf(", the first at frame %lld", (long long)firstChangedAfter);
    std::printf("\n");
    return nonFinite == 0 && changedBefore > 0 && changedAfter == 0 ? 0 : 1;
}
