// The WAV family's headers: RIFF, RIFX and RF64, and Wave64.
#include <sndfile.h>

#include <climits>
#include <limits>

#include "tools/render/input/HeaderWalk.h"

namespace {

using Kind = LengthField::Kind;

constexpr int kExtensible = 0xFFFE;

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
    f.tag = u16(b);
    f.channels = u16(b + 2);
    f.rate = big ? big32(b + 4) : little32(b + 4);
    f.bits = u16(b + 14);
    f.extensible = f.tag == kExtensible;
    if (f.extensible) f.tag = size >= 26 && header.get(at, b, 26) ? u16(b + 24) : 0;
    return f;
}

// The encoding of PCM, float, A-law and mu-law: 0 where libsndfile parses
// the file itself (audio in blocks), -1 for a size no reader takes.
int waveEncoding(const Fmt& fmt) {
    switch (fmt.tag) {
    case 1: {
        static const int kBySize[] = {SF_FORMAT_PCM_U8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32};
        const int bytes = (fmt.bits + 7) / 8;
        return bytes >= 1 && bytes <= 4 ? kBySize[bytes - 1] : -1;
    }
    case 3: return fmt.bits == 32 ? SF_FORMAT_FLOAT : fmt.bits == 64 ? SF_FORMAT_DOUBLE : -1;
    case 6: return SF_FORMAT_ALAW;
    case 7: return SF_FORMAT_ULAW;
    default: return 0;
    }
}

// The layout once the data chunk is found: what fmt said of it.
void describe(Layout& l, const Fmt& fmt, int type, bool big) {
    l.length.formatTag = fmt.tag;
    if (!fmt.found) {
        l.refusal = "no format chunk before the audio";
        return;
    }
    const int encoding = waveEncoding(fmt);
    if (encoding < 0) {
        l.refusal = std::to_string(fmt.bits) + "-bit samples of format " + std::to_string(fmt.tag);
        return;
    }
    if (type == SF_FORMAT_WAV && fmt.extensible) type = SF_FORMAT_WAVEX;
    if (encoding != 0) l.setEncoding(type, encoding, big, !big, fmt.channels, fmt.rate > INT_MAX ? 0 : static_cast<int>(fmt.rate));
    if (fmt.rate == 0) l.refusal = "rate 0";
}

}  // namespace

Layout waveLayout(const Header& header, const unsigned char* head) {
    const bool rf64 = is(head, "RF64"), rifx = is(head, "RIFX");
    Layout l;
    Fmt fmt;
    std::uint64_t ds64 = 0;
    bool hasDs64 = false;
    walkChunks(header, 12, rifx, [&](const unsigned char* id, std::uint64_t at, std::uint32_t size) {
        if (is(id, "fmt ")) fmt = readFmt(header, at + 8, size, rifx);
        unsigned char b[8];
        if (rf64 && is(id, "ds64") && size >= 16 && header.get(at + 16, b, 8)) ds64 = little64(b), hasDs64 = true;
        if (!is(id, "data")) return false;
        LengthField& f = l.length;
        f.kind = rf64 ? Kind::kRf64 : rifx ? Kind::kRifx : Kind::kRiff;
        // RF64 keeps the real size in ds64 when the chunk's own field is full.
        const bool inDs64 = rf64 && size == 0xFFFFFFFF && hasDs64;
        f.fieldBytes = inDs64 ? 8 : 4;
        f.value = inDs64 ? ds64 : size;
        f.dataStart = header.base() + at + 8;
        return true;
    });
    if (l.length.kind == Kind::kNone) return l;
    describe(l, fmt, rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV, rifx);
    // An empty data chunk, then another: no writer leaves its length so.
    unsigned char next[4];
    if (l.length.value == 0 && header.get(l.length.dataStart - header.base(), next, 4) && is(next, "data"))
        l.refusal = "a second data chunk";
    return l;
}

// Wave64: 16-byte ids, 64-bit sizes that count the id and size, bodies on
// 8-byte boundaries.
Layout w64Layout(const Header& header) {
    Layout l;
    Fmt fmt;
    std::uint64_t at = 40;
    for (int i = 0; i < kMostChunks; ++i) {
        unsigned char chunk[24];
        if (!header.get(at, chunk, sizeof chunk)) return l;
        const std::uint64_t size = little64(chunk + 16);
        if (is(chunk, "fmt ") && size >= 24) fmt = readFmt(header, at + 24, size - 24, false);
        if (is(chunk, "data")) {
            l.length.kind = Kind::kW64;
            l.length.fieldBytes = 8;
            l.length.value = size;
            l.length.overhead = 24;
            l.length.dataStart = header.base() + at + 24;
            describe(l, fmt, SF_FORMAT_W64, false);
            return l;
        }
        if (size < 24 || size > std::numeric_limits<std::uint64_t>::max() - at - 8) return l;
        at += (size + 7) / 8 * 8;
    }
    return l;
}
