// Apple's headers: AIFF and AIFC, and CAF.
#include <sndfile.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "tools/render/input/HeaderWalk.h"

namespace {

using Kind = LengthField::Kind;

std::uint64_t big64(const unsigned char* p) { return std::uint64_t{big32(p)} << 32 | big32(p + 4); }

// A rate the way libsndfile's readers round it, or what is wrong with it.
int rateOf(double hz, std::string& refusal) {
    if (!(hz >= 1)) refusal = hz == 0 ? "rate 0" : "a rate below 1 Hz";
    if (hz > INT_MAX) refusal = "a rate above 2147483647 Hz";
    return refusal.empty() ? static_cast<int>(hz) : 0;
}

struct Comm {
    bool found = false;
    int channels = 0, bits = 0;
    double rate = 0;
    unsigned char compression[4] = {'N', 'O', 'N', 'E'};
};

Comm readComm(const Header& header, std::uint64_t at, std::uint32_t size, bool aifc) {
    Comm c;
    unsigned char b[22];
    if (size < 18 || !header.get(at, b, 18)) return c;
    c.found = true;
    c.channels = b[0] << 8 | b[1];
    c.bits = b[6] << 8 | b[7];
    // An 80-bit extended float: sign and exponent, then a 64-bit mantissa.
    const int exponent = (b[8] & 0x7F) << 8 | b[9];
    c.rate = (b[8] & 0x80) ? -1 : std::ldexp(static_cast<double>(big64(b + 10)), exponent - 16383 - 63);
    if (aifc && size >= 22 && header.get(at + 18, b, 4)) std::memcpy(c.compression, b, 4);
    return c;
}

// The encoding and byte order that AIFC's compression names; 0 where
// libsndfile parses the file itself.
int aiffEncoding(const Comm& c, bool& big) {
    const unsigned char* id = c.compression;
    static const int kBySize[] = {SF_FORMAT_PCM_S8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32};
    const int bytes = (c.bits + 7) / 8;
    big = !is(id, "sowt") && !is(id, "42ni") && !is(id, "23ni");
    if (is(id, "NONE") || is(id, "twos") || is(id, "sowt")) return bytes >= 1 && bytes <= 4 ? kBySize[bytes - 1] : -1;
    if (is(id, "raw ")) return SF_FORMAT_PCM_U8;
    if (is(id, "in24") || is(id, "42ni")) return SF_FORMAT_PCM_24;
    if (is(id, "in32") || is(id, "23ni")) return SF_FORMAT_PCM_32;
    if (is(id, "fl32") || is(id, "FL32")) return SF_FORMAT_FLOAT;
    if (is(id, "fl64") || is(id, "FL64")) return SF_FORMAT_DOUBLE;
    if (is(id, "ulaw") || is(id, "ULAW")) return SF_FORMAT_ULAW;
    if (is(id, "alaw") || is(id, "ALAW")) return SF_FORMAT_ALAW;
    return 0;
}

}  // namespace

Layout aiffLayout(const Header& header, bool aifc) {
    Layout l;
    Comm comm;
    std::uint32_t offset = 0;
    walkChunks(header, 12, true, [&](const unsigned char* id, std::uint64_t at, std::uint32_t size) {
        if (is(id, "COMM")) comm = readComm(header, at + 8, size, aifc);
        if (!is(id, "SSND")) return false;
        // The samples follow an offset and a block size, after `offset` bytes more.
        unsigned char b[4];
        if (!header.get(at + 8, b, 4)) return true;
        offset = big32(b);
        l.length.kind = Kind::kAiff;
        l.length.fieldBytes = 4;
        l.length.value = size;
        l.length.overhead = 8 + std::uint64_t{offset};
        l.length.dataStart = header.base() + at + 16 + offset;
        return true;
    });
    if (l.length.kind == Kind::kNone) return l;
    if (!comm.found) {
        l.refusal = "no COMM chunk before the audio";
        return l;
    }
    bool big = true;
    const int encoding = aiffEncoding(comm, big);
    std::string wrong;
    const int rate = rateOf(comm.rate, wrong);
    if (encoding < 0) l.refusal = std::to_string(comm.bits) + "-bit samples";
    if (encoding > 0) l.setEncoding(SF_FORMAT_AIFF, encoding, big, big, comm.channels, rate);
    const LengthField& f = l.length;
    if (f.value != 0 && !f.allOnes() && f.value < f.overhead) l.refusal = "the SSND offset points past its chunk";
    if (!wrong.empty()) l.refusal = wrong;
    return l;
}

// CAF: a big-endian 64-bit size after each four-character type; the data
// chunk's size counts a 4-byte edit count first, and -1 leaves it open.
Layout cafLayout(const Header& header) {
    Layout l;
    std::uint64_t at = 8;
    unsigned char desc[32];
    bool described = false;
    for (int i = 0; i < kMostChunks; ++i) {
        unsigned char chunk[12];
        if (!header.get(at, chunk, sizeof chunk)) return l;
        const std::uint64_t size = big64(chunk + 4);
        if (is(chunk, "desc") && header.get(at + 12, desc, sizeof desc)) described = true;
        if (is(chunk, "data")) {
            l.length.kind = Kind::kCaf;
            l.length.fieldBytes = 8;
            l.length.value = size;
            l.length.overhead = 4;
            l.length.dataStart = header.base() + at + 16;
            break;
        }
        if (size > std::numeric_limits<std::uint64_t>::max() - at - 12) return l;
        at += 12 + size;
    }
    if (l.length.kind == Kind::kNone) return l;
    if (!described) {
        l.refusal = "no desc chunk before the audio";
        return l;
    }
    double hz;
    const std::uint64_t bits64 = big64(desc);
    std::memcpy(&hz, &bits64, sizeof hz);
    std::string wrong;
    const int rate = rateOf(std::nearbyint(hz), wrong);
    const std::uint32_t flags = big32(desc + 12), channels = big32(desc + 24), bits = big32(desc + 28);
    const bool isFloat = (flags & 1) != 0, big = (flags & 2) == 0;
    int encoding = 0;
    if (is(desc + 8, "lpcm") && isFloat) encoding = bits == 32 ? SF_FORMAT_FLOAT : bits == 64 ? SF_FORMAT_DOUBLE : -1;
    if (is(desc + 8, "lpcm") && !isFloat) {
        static const int kBySize[] = {SF_FORMAT_PCM_S8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32};
        encoding = bits % 8 == 0 && bits >= 8 && bits <= 32 ? kBySize[bits / 8 - 1] : -1;
    }
    if (is(desc + 8, "ulaw")) encoding = SF_FORMAT_ULAW;
    if (is(desc + 8, "alaw")) encoding = SF_FORMAT_ALAW;
    if (encoding < 0) l.refusal = std::to_string(bits) + "-bit samples";
    if (encoding > 0) l.setEncoding(SF_FORMAT_CAF, encoding, big, big, channels > 65535 ? 0 : static_cast<int>(channels), rate);
    if (!wrong.empty()) l.refusal = wrong;
    return l;
}
