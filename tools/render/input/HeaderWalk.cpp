#include "tools/render/input/HeaderWalk.h"

#include <sndfile.h>

#include <climits>
#include <cmath>

#include "tools/render/format/SoundFormat.h"

namespace {

using Kind = LengthField::Kind;

// What is wrong with a rate, which libsndfile's readers take in whole hertz; null where nothing is.
const char* badRate(double hz) {
    if (hz == 0) return "rate 0";
    return !(hz >= 1) ? "a rate below 1 Hz" : hz > INT_MAX ? "a rate above 2147483647 Hz" : nullptr;
}

// libsndfile's `type` and `encoding`, the samples' byte order and whether
// that is the type's own.
void setEncoding(Layout& l, int type, int encoding, bool bigEndian, bool ownOrder, int channels, double hz) {
    const int order = bigEndian ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE;
    l.format = type | encoding | (ownOrder ? 0 : order);
    l.rawFormat = SF_FORMAT_RAW | encoding | order;
    l.channels = channels;
    l.rate = badRate(hz) ? 0 : static_cast<int>(hz);
    l.length.frameBytes = sampleBytes(encoding) * channels;
    if (channels < 1) l.refusal = "no channels";
}

// The bytes of the ID3v2 tags some tools put before a WAV, AIFF or FLAC
// file proper, 0 when there are none. Some writers put two in a row, and
// some set the footer flag without writing the footer: a footer counts
// only where its bytes are there.
std::uint64_t id3TagBytes(const ReadAt& file) {
    std::uint64_t at = 0;
    for (unsigned char tag[10]; file(at, tag, sizeof tag) == sizeof tag && std::memcmp(tag, "ID3", 3) == 0;) {
        std::uint64_t size = 0;
        for (int i = 6; i < 10; ++i) size = size << 7 | (tag[i] & 0x7Fu);
        at += 10 + size;
        if ((tag[5] & 0x10) != 0 && file(at, tag, 3) == 3 && std::memcmp(tag, "3DI", 3) == 0) at += 10;
    }
    return at;
}

// AU: a fixed header, an offset to the audio and its size, -1 for open.
void auLayout(Layout& l, const Header& header, const unsigned char* head) {
    const bool big = is(head, ".snd");
    const auto word = [big](const unsigned char* p) { return big ? big32(p) : little32(p); };
    l.length = {Kind::kAu, 4, word(head + 8), 0, l.start + word(head + 4)};
    unsigned char h[24];
    if (!header.get(0, h, sizeof h)) return;
    static const int kEncodings[] = {0, SF_FORMAT_ULAW, SF_FORMAT_PCM_S8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24,
                                     SF_FORMAT_PCM_32, SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE};
    const std::uint32_t encoding = word(h + 12), rate = word(h + 16), channels = word(h + 20);
    const int sf = encoding < 8 ? kEncodings[encoding] : encoding == 27 ? SF_FORMAT_ALAW : 0;
    if (sf != 0)
        setEncoding(l, SF_FORMAT_AU, sf, big, big, channels > 65535 ? 0 : int(channels), rate);
    if (word(h + 4) < 24) l.refusal = "the audio starts within its header";
    if (const char* bad = badRate(rate)) l.refusal = bad;
}

// FLAC: "fLaC", then STREAMINFO's block header and body; the 36-bit total
// of frames sits in the low 4 bits of body byte 13 and bytes 14 to 17, the
// MD5 sum of the audio in bytes 18 to 33.
void flacLayout(Layout& l, const Header& header) {
    unsigned char h[42];
    if (!header.get(0, h, sizeof h) || (h[4] & 0x7F) != 0) return;
    const unsigned char* info = h + 8;
    l.length = {Kind::kFlac, 5, std::uint64_t{info[13] & 0x0Fu} << 32 | big32(info + 14), 0, l.start};
    const int channels = (info[12] >> 1 & 0x07) + 1, bits = ((info[12] & 0x01) << 4 | info[13] >> 4) + 1;
    l.length.frameBytes = channels * ((bits + 7) / 8);
    static const unsigned char kNoSum[16] = {};
    l.length.flacUnfinished = std::memcmp(info + 18, kNoSum, 16) == 0;
}

// The WAV family's headers: RIFF, RIFX and RF64, and Wave64.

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
    if (encoding > 0) setEncoding(l, type, encoding, big, !big, fmt.channels, fmt.rate);
    if (encoding < 0) l.refusal = std::to_string(fmt.bits) + "-bit samples of format " + std::to_string(fmt.tag);
    if (const char* bad = badRate(fmt.rate)) l.refusal = bad;
    if (!fmt.found) l.refusal = "no format chunk before the audio";
}

void waveLayout(Layout& l, const Header& header, const unsigned char* head) {
    const bool rf64 = is(head, "RF64"), rifx = is(head, "RIFX");
    Fmt fmt;
    std::uint64_t ds64 = 0;
    bool hasDs64 = false;
    const Chunks chunks = rifx ? Chunks::kIff : Chunks::kRiff;
    walkChunks(header, 12, chunks, [&](const unsigned char* id, std::uint64_t at, std::uint64_t size) {
        if (is(id, "fmt ")) fmt = readFmt(header, at + 8, size, rifx);
        unsigned char b[8];
        if (rf64 && is(id, "ds64") && size >= 16 && header.get(at + 16, b, 8)) ds64 = little64(b), hasDs64 = true;
        if (!is(id, "data")) return false;
        // RF64 keeps the real size in ds64 when the chunk's own field is full.
        const bool inDs64 = rf64 && size == 0xFFFFFFFF && hasDs64;
        const Kind kind = rf64 ? Kind::kRf64 : rifx ? Kind::kRifx : Kind::kRiff;
        l.length = {kind, inDs64 ? 8 : 4, inDs64 ? ds64 : size, 0, l.start + at + 8};
        return true;
    });
    if (l.length.kind == Kind::kNone) return;
    describe(l, fmt, rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV, rifx);
    // An empty data chunk, then another: no writer leaves its length so.
    unsigned char next[4];
    if (l.length.value == 0 && header.get(l.length.dataStart - header.base, next, 4) && is(next, "data"))
        l.refusal = "a second data chunk";
}

void w64Layout(Layout& l, const Header& header) {
    Fmt fmt;
    walkChunks(header, 40, Chunks::kW64, [&](const unsigned char* id, std::uint64_t at, std::uint64_t size) {
        if (is(id, "fmt ") && size >= 24) fmt = readFmt(header, at + 24, size - 24, false);
        if (is(id, "data")) l.length = {Kind::kW64, 8, size, 24, l.start + at + 24};
        return is(id, "data");
    });
    if (l.length.kind != Kind::kNone) describe(l, fmt, SF_FORMAT_W64, false);
}

// Apple's headers: AIFF and AIFC, and CAF.

// Their PCM encodings by bytes a sample: signed, where WAV's 8-bit is unsigned.
const int kSigned[] = {SF_FORMAT_PCM_S8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32};

// The encoding and byte order an AIFC compression names (AIFF's is
// "NONE"); 0 where libsndfile parses the file itself, -1 for a size none takes.
int aiffEncoding(const unsigned char* id, int bits, bool& big) {
    const int bytes = (bits + 7) / 8;
    big = !is(id, "sowt") && !is(id, "42ni") && !is(id, "23ni");
    if (is(id, "NONE") || is(id, "twos") || is(id, "sowt")) return bytes >= 1 && bytes <= 4 ? kSigned[bytes - 1] : -1;
    if (is(id, "raw ")) return SF_FORMAT_PCM_U8;
    if (is(id, "in24") || is(id, "42ni")) return SF_FORMAT_PCM_24;
    if (is(id, "in32") || is(id, "23ni")) return SF_FORMAT_PCM_32;
    if (is(id, "fl32") || is(id, "FL32")) return SF_FORMAT_FLOAT;
    if (is(id, "fl64") || is(id, "FL64")) return SF_FORMAT_DOUBLE;
    if (is(id, "ulaw") || is(id, "ULAW")) return SF_FORMAT_ULAW;
    return is(id, "alaw") || is(id, "ALAW") ? SF_FORMAT_ALAW : 0;
}

void aiffLayout(Layout& l, const Header& header, bool aifc) {
    unsigned char comm[22] = {}, offset[4];
    bool described = false;
    walkChunks(header, 12, Chunks::kIff, [&](const unsigned char* id, std::uint64_t at, std::uint64_t size) {
        if (is(id, "COMM") && size >= 18 && header.get(at + 8, comm, 18)) {
            described = true;
            std::memcpy(comm + 18, "NONE", 4);
            if (aifc && size >= 22) header.get(at + 26, comm + 18, 4);
        }
        // The samples follow an offset and a block size, after `offset` bytes more.
        if (!is(id, "SSND") || !header.get(at + 8, offset, 4)) return is(id, "SSND");
        l.length = {Kind::kAiff, 4, size, 8 + std::uint64_t{big32(offset)}, l.start + at + 16 + big32(offset)};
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
    if (encoding > 0) setEncoding(l, SF_FORMAT_AIFF, encoding, big, big, comm[0] << 8 | comm[1], hz);
    if (encoding < 0) l.refusal = std::to_string(bits) + "-bit samples";
    if (f.value != 0 && !f.allOnes() && f.value < f.overhead) l.refusal = "the SSND offset points past its chunk";
    if (const char* bad = badRate(hz)) l.refusal = bad;
    if (!described) l.refusal = "no COMM chunk before the audio";
}

// CAF: the data chunk's size counts a 4-byte edit count first, and -1
// leaves it open.
void cafLayout(Layout& l, const Header& header) {
    unsigned char desc[32];
    bool described = false;
    walkChunks(header, 8, Chunks::kCaf, [&](const unsigned char* id, std::uint64_t at, std::uint64_t size) {
        described = described || (is(id, "desc") && header.get(at + 12, desc, sizeof desc));
        if (is(id, "data")) l.length = {Kind::kCaf, 8, size, 4, l.start + at + 16};
        return is(id, "data");
    });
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
    hz = std::nearbyint(hz);
    const std::uint32_t flags = big32(desc + 12), channels = big32(desc + 24), bits = big32(desc + 28);
    int encoding = is(desc + 8, "ulaw") ? SF_FORMAT_ULAW : is(desc + 8, "alaw") ? SF_FORMAT_ALAW : 0;
    if (is(desc + 8, "lpcm") && (flags & 1))
        encoding = bits == 32 ? SF_FORMAT_FLOAT : bits == 64 ? SF_FORMAT_DOUBLE : -1;
    else if (is(desc + 8, "lpcm"))
        encoding = bits % 8 == 0 && bits >= 8 && bits <= 32 ? kSigned[bits / 8 - 1] : -1;
    const bool big = (flags & 2) == 0;
    if (encoding > 0) setEncoding(l, SF_FORMAT_CAF, encoding, big, big, channels > 65535 ? 0 : int(channels), hz);
    if (encoding < 0) l.refusal = std::to_string(bits) + "-bit samples";
    if (const char* bad = badRate(hz)) l.refusal = bad;
}

}  // namespace

Layout walkHeader(const ReadAt& readAt) {
    const Header header{readAt, id3TagBytes(readAt)};
    Layout l;
    l.start = header.base;
    unsigned char head[16];
    if (!header.get(0, head, 12)) return l;
    if (is(head, ".snd") || is(head, "dns.")) return auLayout(l, header, head), l;
    if (is(head, "fLaC")) return flacLayout(l, header), l;
    if ((is(head, "RIFF") || is(head, "RIFX") || is(head, "RF64")) && is(head + 8, "WAVE"))
        waveLayout(l, header, head);
    else if (is(head, "riff") && header.get(0, head, 16) && head[4] == 0x2E && head[5] == 0x91)
        w64Layout(l, header);
    else if (is(head, "FORM") && (is(head + 8, "AIFF") || is(head + 8, "AIFC")))
        aiffLayout(l, header, is(head + 8, "AIFC"));
    else if (is(head, "caff"))
        cafLayout(l, header);
    else
        return l;
    if (l.length.kind == Kind::kNone) l.refusal = "its chunks end before its audio";
    return l;
}
