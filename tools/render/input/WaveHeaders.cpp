// The WAV family's headers: RIFF, RIFX and RF64, and Wave64.
#include <sndfile.h>

#include <climits>

#include "tools/render/input/HeaderWalk.h"

namespace {

using Kind = LengthField::Kind;

struct Fmt {
    bool found = false, extensible = false;
    int tag = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
};

// A fmt chunk's body of `size` bytes at `at`; an extensible one's tag is
// the first two bytes of its sub-format.
Fmt readFmt(const Header& header, std::uint64_t at, std::uint64_t size, bool big) {
    Fmt f;
    unsigned char b[26];
    if (size < 16 || !header.get(at, b, 16)) return f;
    const auto u16 = [big](const unsigned char* p) { return big ? p[0] << 8 | p[1] : p[1] << 8 | p[0]; };
    f.found = true;
    f.tag = u16(b), f.channels = u16(b + 2), f.bits = u16(b + 14);
    f.rate = big ? big32(b + 4) : little32(b + 4);
    f.extensible = f.tag == 0xFFFE;
    if (f.extensible) f.tag = size >= 26 && header.get(at, b, 26) ? u16(b + 24) : 0;
    return f;
}

// What fmt says of the audio once the data chunk is found: PCM, float,
// A-law and mu-law are ours; other tags (audio in blocks) libsndfile's.
void describe(Layout& l, const Fmt& fmt, int type, bool big) {
    static const int kBySize[] = {SF_FORMAT_PCM_U8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32};
    const int bytes = (fmt.bits + 7) / 8;
    int encoding = fmt.tag == 6 ? SF_FORMAT_ALAW : fmt.tag == 7 ? SF_FORMAT_ULAW : 0;
    if (fmt.tag == 1) encoding = bytes >= 1 && bytes <= 4 ? kBySize[bytes - 1] : -1;
    if (fmt.tag == 3) encoding = fmt.bits == 32 ? SF_FORMAT_FLOAT : fmt.bits == 64 ? SF_FORMAT_DOUBLE : -1;
    if (type == SF_FORMAT_WAV && fmt.extensible) type = SF_FORMAT_WAVEX;
    if (encoding > 0) l.setEncoding(type, encoding, big, !big, fmt.channels, fmt.rate > INT_MAX ? 0 : int(fmt.rate));
    if (encoding < 0) l.refusal = std::to_string(fmt.bits) + "-bit samples of format " + std::to_string(fmt.tag);
    if (fmt.rate == 0) l.refusal = "rate 0";
    if (!fmt.found) l.refusal = "no format chunk before the audio";
}

}  // namespace

void waveLayout(Layout& l, const Header& header, const unsigned char* head) {
    const bool rf64 = is(head, "RF64"), rifx = is(head, "RIFX");
    Fmt fmt;
    std::uint64_t ds64 = 0;
    bool hasDs64 = false;
    walkChunks(header, 12, rifx, [&](const unsigned char* id, std::uint64_t at, std::uint32_t size) {
        if (is(id, "fmt ")) fmt = readFmt(header, at + 8, size, rifx);
        unsigned char b[8];
        if (rf64 && is(id, "ds64") && size >= 16 && header.get(at + 16, b, 8)) ds64 = little64(b), hasDs64 = true;
        if (!is(id, "data")) return false;
        // RF64 keeps the real size in ds64 when the chunk's own field is full.
        const bool inDs64 = rf64 && size == 0xFFFFFFFF && hasDs64;
        l.setLength(rf64 ? Kind::kRf64 : rifx ? Kind::kRifx : Kind::kRiff, inDs64 ? 8 : 4, inDs64 ? ds64 : size, 0, at + 8);
        return true;
    });
    if (l.length.kind == Kind::kNone) return;
    describe(l, fmt, rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV, rifx);
    // An empty data chunk, then another: no writer leaves its length so.
    unsigned char next[4];
    if (l.length.value == 0 && header.get(l.length.dataStart - header.base, next, 4) && is(next, "data"))
        l.refusal = "a second data chunk";
}

// Wave64: 16-byte ids, 64-bit sizes that count the id and size, bodies on
// 8-byte boundaries.
void w64Layout(Layout& l, const Header& header) {
    Fmt fmt;
    unsigned char chunk[24];
    for (std::uint64_t at = 40, i = 0; i < kMostChunks && header.get(at, chunk, sizeof chunk); ++i) {
        const std::uint64_t size = little64(chunk + 16);
        if (is(chunk, "fmt ") && size >= 24) fmt = readFmt(header, at + 24, size - 24, false);
        if (is(chunk, "data")) {
            l.setLength(Kind::kW64, 8, size, 24, at + 24);
            return describe(l, fmt, SF_FORMAT_W64, false);
        }
        if (size < 24 || size > UINT64_MAX - at - 8) return;
        at += (size + 7) / 8 * 8;
    }
}
