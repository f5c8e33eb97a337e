// Apple's headers: AIFF and AIFC, and CAF.
#include <sndfile.h>

#include <climits>
#include <cmath>

#include "tools/render/input/HeaderWalk.h"

namespace {

using Kind = LengthField::Kind;

const int kBySize[] = {SF_FORMAT_PCM_S8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32};

// A rate in whole hertz, as libsndfile's readers take it, or what is wrong with it.
int rateOf(double hz, std::string& refusal) {
    if (!(hz >= 1)) refusal = hz == 0 ? "rate 0" : "a rate below 1 Hz";
    if (hz > INT_MAX) refusal = "a rate above 2147483647 Hz";
    return refusal.empty() ? static_cast<int>(hz) : 0;
}

// The encoding and byte order an AIFC compression names (AIFF's is
// "NONE"); 0 where libsndfile parses the file itself, -1 for a size none takes.
int aiffEncoding(const unsigned char* id, int bits, bool& big) {
    const int bytes = (bits + 7) / 8;
    big = !is(id, "sowt") && !is(id, "42ni") && !is(id, "23ni");
    if (is(id, "NONE") || is(id, "twos") || is(id, "sowt")) return bytes >= 1 && bytes <= 4 ? kBySize[bytes - 1] : -1;
    if (is(id, "raw ")) return SF_FORMAT_PCM_U8;
    if (is(id, "in24") || is(id, "42ni")) return SF_FORMAT_PCM_24;
    if (is(id, "in32") || is(id, "23ni")) return SF_FORMAT_PCM_32;
    if (is(id, "fl32") || is(id, "FL32")) return SF_FORMAT_FLOAT;
    if (is(id, "fl64") || is(id, "FL64")) return SF_FORMAT_DOUBLE;
    if (is(id, "ulaw") || is(id, "ULAW")) return SF_FORMAT_ULAW;
    return is(id, "alaw") || is(id, "ALAW") ? SF_FORMAT_ALAW : 0;
}

}  // namespace

void aiffLayout(Layout& l, const Header& header, bool aifc) {
    unsigned char comm[22] = {}, offset[4];
    bool described = false;
    walkChunks(header, 12, true, [&](const unsigned char* id, std::uint64_t at, std::uint32_t size) {
        if (is(id, "COMM") && size >= 18 && header.get(at + 8, comm, 18)) {
            described = true;
            std::memcpy(comm + 18, "NONE", 4);
            if (aifc && size >= 22) header.get(at + 26, comm + 18, 4);
        }
        // The samples follow an offset and a block size, after `offset` bytes more.
        if (!is(id, "SSND") || !header.get(at + 8, offset, 4)) return is(id, "SSND");
        l.setLength(Kind::kAiff, 4, size, 8 + std::uint64_t{big32(offset)}, at + 16 + big32(offset));
        return true;
    });
    const LengthField& f = l.length;
    if (f.kind == Kind::kNone) return;
    // COMM: channels, frames, bits, and the rate as an 80-bit extended
    // float: sign and exponent, then a 64-bit mantissa.
    const int exponent = (comm[8] & 0x7F) << 8 | comm[9], bits = comm[6] << 8 | comm[7];
    const double hz = (comm[8] & 0x80) ? -1 : std::ldexp(static_cast<double>(big64(comm + 10)), exponent - 16383 - 63);
    bool big = true;
    const int encoding = aiffEncoding(comm + 18, bits, big);
    std::string wrong;
    const int rate = rateOf(hz, wrong);
    if (encoding > 0) l.setEncoding(SF_FORMAT_AIFF, encoding, big, big, comm[0] << 8 | comm[1], rate);
    if (encoding < 0) l.refusal = std::to_string(bits) + "-bit samples";
    if (f.value != 0 && !f.allOnes() && f.value < f.overhead) l.refusal = "the SSND offset points past its chunk";
    if (!wrong.empty()) l.refusal = wrong;
    if (!described) l.refusal = "no COMM chunk before the audio";
}

// CAF: a big-endian 64-bit size after each four-character type; the data
// chunk's size counts a 4-byte edit count first, and -1 leaves it open.
void cafLayout(Layout& l, const Header& header) {
    unsigned char chunk[12], desc[32];
    bool described = false;
    for (std::uint64_t at = 8, i = 0; i < kMostChunks && header.get(at, chunk, sizeof chunk); ++i) {
        const std::uint64_t size = big64(chunk + 4);
        described = described || (is(chunk, "desc") && header.get(at + 12, desc, sizeof desc));
        if (is(chunk, "data")) {
            l.setLength(Kind::kCaf, 8, size, 4, at + 16);
            break;
        }
        if (size > UINT64_MAX - at - 12) return;
        at += 12 + size;
    }
    if (l.length.kind == Kind::kNone) return;
    if (!described) {
        l.refusal = "no desc chunk before the audio";
        return;
    }
    // desc: the rate as a double, the format's id and flags (1 float, 2
    // little-endian), bytes and frames a packet, channels, bits.
    double hz;
    const std::uint64_t rateBits = big64(desc);
    std::memcpy(&hz, &rateBits, sizeof hz);
    const std::uint32_t flags = big32(desc + 12), channels = big32(desc + 24), bits = big32(desc + 28);
    int encoding = is(desc + 8, "ulaw") ? SF_FORMAT_ULAW : is(desc + 8, "alaw") ? SF_FORMAT_ALAW : 0;
    if (is(desc + 8, "lpcm") && (flags & 1))
        encoding = bits == 32 ? SF_FORMAT_FLOAT : bits == 64 ? SF_FORMAT_DOUBLE : -1;
    else if (is(desc + 8, "lpcm"))
        encoding = bits % 8 == 0 && bits >= 8 && bits <= 32 ? kBySize[bits / 8 - 1] : -1;
    std::string wrong;
    const int rate = rateOf(std::nearbyint(hz), wrong);
    const bool big = (flags & 2) == 0;
    if (encoding > 0) l.setEncoding(SF_FORMAT_CAF, encoding, big, big, channels > 65535 ? 0 : int(channels), rate);
    if (encoding < 0) l.refusal = std::to_string(bits) + "-bit samples";
    if (!wrong.empty()) l.refusal = wrong;
}
