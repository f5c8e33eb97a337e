#include "tools/render/input/PromisedLength.h"

#include <sndfile.h>

#include <cstring>
#include <limits>

#include "tools/render/input/ChunkWalk.h"
#include "tools/render/input/Id3Tag.h"

namespace {

constexpr std::int64_t kNoPromise = -1;

using Kind = LengthField::Kind;

// A 32-bit length field at `at`.
LengthField field32(Kind kind, const Header& header, std::uint64_t at, bool bigEndian) {
    LengthField f;
    unsigned char b[4];
    if (!header.get(at, b, 4)) return f;
    f.kind = kind;
    f.fieldAt = header.base() + at;
    f.fieldBytes = 4;
    f.bigEndian = bigEndian;
    f.value = bigEndian ? big32(b) : little32(b);
    return f;
}

// The block align of a WAV-style fmt chunk body at `at`.
int blockAlignAt(const Header& header, std::uint64_t at) {
    unsigned char fmt[14];
    return header.get(at, fmt, sizeof fmt) ? (fmt[12] | fmt[13] << 8) : 0;
}

constexpr int kExtensible = 0xFFFE;

// The format tag of a WAV-style fmt chunk body of `size` bytes at `at`; an
// extensible one's is the first two bytes of its sub-format.
int formatTagAt(const Header& header, std::uint64_t at, std::uint64_t size) {
    unsigned char fmt[26];
    if (size < 2 || !header.get(at, fmt, 2)) return 0;
    const int tag = fmt[0] | fmt[1] << 8;
    if (tag != kExtensible) return tag;
    return size >= 26 && header.get(at, fmt, sizeof fmt) ? (fmt[24] | fmt[25] << 8) : 0;
}

LengthField riffField(const Header& header, const unsigned char* head) {
    const bool rf64 = is(head, "RF64"), rifx = is(head, "RIFX");
    LengthField found, ds64;
    int frameBytes = 0, tag = 0;
    walkChunks(header, 12, rifx, [&](const unsigned char* id, std::uint64_t at, std::uint32_t size) {
        if (is(id, "fmt ") && !rifx) frameBytes = blockAlignAt(header, at + 8), tag = formatTagAt(header, at + 8, size);
        if (rf64 && is(id, "ds64") && size >= 16) {
            ds64 = field32(Kind::kRf64, header, at + 8 + 8, false);
            unsigned char b[8];
            if (header.get(at + 16, b, 8)) ds64.value = little64(b), ds64.fieldBytes = 8;
        }
        if (!is(id, "data")) return false;
        // RF64 keeps the real size in ds64 when the chunk's own field is full.
        found = rf64 && size == 0xFFFFFFFF && ds64.fieldBytes == 8
                    ? ds64
                    : field32(rf64 ? Kind::kRf64 : rifx ? Kind::kRifx : Kind::kRiff, header, at + 4, rifx);
        found.dataStart = header.base() + at + 8;
        return true;
    });
    found.frameBytes = frameBytes;
    found.formatTag = tag;
    return found;
}

// Wave64: 16-byte ids, 64-bit sizes that count the id and size, bodies on
// 8-byte boundaries.
LengthField w64Field(const Header& header) {
    LengthField found;
    std::uint64_t at = 40;
    int frameBytes = 0, tag = 0;
    for (int i = 0; i < kMostChunks; ++i) {
        unsigned char chunk[24];
        if (!header.get(at, chunk, sizeof chunk)) break;
        const std::uint64_t size = little64(chunk + 16);
        if (is(chunk, "fmt ") && size >= 24) frameBytes = blockAlignAt(header, at + 24), tag = formatTagAt(header, at + 24, size - 24);
        if (is(chunk, "data")) {
            found.kind = Kind::kW64;
            found.fieldAt = header.base() + at + 16;
            found.fieldBytes = 8;
            found.value = size;
            found.overhead = 24;
            found.dataStart = header.base() + at + 24;
            break;
        }
        if (size < 24 || size > std::numeric_limits<std::uint64_t>::max() - at - 8) break;
        at += (size + 7) / 8 * 8;
    }
    found.frameBytes = frameBytes;
    found.formatTag = tag;
    return found;
}

// AIFF's bytes a frame from COMM, where the compression says plainly.
int aiffFrameBytes(const Header& header, std::uint64_t commAt, std::uint32_t size, bool aifc) {
    unsigned char comm[22];
    if (size < 18 || !header.get(commAt + 8, comm, size >= 22 && aifc ? 22 : 18)) return 0;
    const int channels = comm[0] << 8 | comm[1], bits = comm[6] << 8 | comm[7];
    if (aifc && size >= 22) {
        const unsigned char* c = comm + 18;
        if (is(c, "ulaw") || is(c, "ULAW") || is(c, "alaw") || is(c, "ALAW")) return channels;
        if (is(c, "fl32") || is(c, "FL32")) return 4 * channels;
        if (is(c, "fl64") || is(c, "FL64")) return 8 * channels;
        if (!is(c, "NONE") && !is(c, "sowt") && !is(c, "twos") && !is(c, "raw ")) return 0;
    }
    return channels * ((bits + 7) / 8);
}

LengthField aiffField(const Header& header, bool aifc) {
    LengthField found;
    int frameBytes = 0;
    walkChunks(header, 12, true, [&](const unsigned char* id, std::uint64_t at, std::uint32_t size) {
        if (is(id, "COMM")) frameBytes = aiffFrameBytes(header, at, size, aifc);
        if (!is(id, "SSND")) return false;
        // The samples follow an offset and a block size, after `offset` bytes more.
        unsigned char offset[4];
        if (!header.get(at + 8, offset, 4)) return true;
        found = field32(Kind::kAiff, header, at + 4, true);
        found.overhead = 8 + std::uint64_t{big32(offset)};
        found.dataStart = header.base() + at + 16 + big32(offset);
        return true;
    });
    found.frameBytes = frameBytes;
    return found;
}

LengthField auField(const Header& header, const unsigned char* head) {
    const bool big = is(head, ".snd");
    const auto word = [big](const unsigned char* p) { return big ? big32(p) : little32(p); };
    LengthField f = field32(Kind::kAu, header, 8, big);
    f.dataStart = header.base() + word(head + 4);
    unsigned char h[24];
    if (header.get(0, h, sizeof h)) {
        static const int kBytes[] = {0, 1, 1, 2, 3, 4, 4, 8};
        const std::uint32_t encoding = word(h + 12), channels = word(h + 20);
        const int width = encoding < 8 ? kBytes[encoding] : encoding == 27 ? 1 : 0;
        f.frameBytes = channels < 65536 ? width * static_cast<int>(channels) : 0;
    }
    return f;
}

// CAF: a big-endian 64-bit size after each four-character type; the data
// chunk's size counts a 4-byte edit count first, and -1 leaves it open.
LengthField cafField(const Header& header) {
    LengthField found;
    std::uint64_t at = 8;
    int frameBytes = 0;
    for (int i = 0; i < kMostChunks; ++i) {
        unsigned char chunk[12];
        if (!header.get(at, chunk, sizeof chunk)) break;
        const std::uint64_t size = std::uint64_t{big32(chunk + 4)} << 32 | big32(chunk + 8);
        unsigned char desc[32];
        if (is(chunk, "desc") && header.get(at + 12, desc, sizeof desc) && big32(desc + 20) == 1)
            frameBytes = static_cast<int>(big32(desc + 16));  // bytes a packet of one frame
        if (is(chunk, "data")) {
            found.kind = Kind::kCaf;
            found.fieldAt = header.base() + at + 4;
            found.fieldBytes = 8;
            found.bigEndian = true;
            found.value = size;
            found.overhead = 4;
            found.dataStart = header.base() + at + 16;
            break;
        }
        if (size > std::numeric_limits<std::uint64_t>::max() - at - 12) break;
        at += 12 + size;
    }
    found.frameBytes = frameBytes;
    return found;
}

LengthField flacField(const Header& header) {
    // "fLaC", then STREAMINFO's block header and body: the 36-bit total of
    // frames sits in the low 4 bits of body byte 13 and bytes 14 to 17,
    // the MD5 sum of the audio in bytes 18 to 33.
    unsigned char h[42];
    if (!header.get(0, h, sizeof h) || (h[4] & 0x7F) != 0) return {};
    const unsigned char* info = h + 8;
    LengthField f;
    f.kind = Kind::kFlac;
    f.fieldAt = header.base() + 8 + 13;
    f.fieldBytes = 5;
    f.bigEndian = true;
    f.sharedByte = info[13];
    f.value = std::uint64_t{info[13] & 0x0Fu} << 32 | big32(info + 14);
    const int channels = (info[12] >> 1 & 0x07) + 1, bits = ((info[12] & 0x01) << 4 | info[13] >> 4) + 1;
    f.frameBytes = channels * ((bits + 7) / 8);
    static const unsigned char kNoSum[16] = {};
    f.flacUnfinished = std::memcmp(info + 18, kNoSum, 16) == 0;
    return f;
}

bool sameType(Kind kind, int format) {
    const int major = format & SF_FORMAT_TYPEMASK;
    switch (kind) {
    case Kind::kRiff:
    case Kind::kRifx: return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
    case Kind::kRf64: return major == SF_FORMAT_RF64;
    case Kind::kW64: return major == SF_FORMAT_W64;
    case Kind::kAiff: return major == SF_FORMAT_AIFF;
    case Kind::kAu: return major == SF_FORMAT_AU;
    case Kind::kCaf: return major == SF_FORMAT_CAF;
    case Kind::kFlac: return major == SF_FORMAT_FLAC;
    default: return false;
    }
}

int bytesPerSample(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return 1;
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 4;
    case SF_FORMAT_DOUBLE: return 8;
    default: return 0;
    }
}

}  // namespace

bool LengthField::allOnes() const {
    if (kind == Kind::kFlac) return value == (std::uint64_t{1} << 36) - 1;
    return fieldBytes == 4 ? value == 0xFFFFFFFF : value == std::numeric_limits<std::uint64_t>::max();
}

bool LengthField::blockCoded() const {
    // PCM, IEEE float, A-law and mu-law count frames from bytes.
    return formatTag != 0 && formatTag != 1 && formatTag != 3 && formatTag != 6 && formatTag != 7;
}

void LengthField::encode(std::uint64_t newValue, unsigned char* into) const {
    const int width = fieldBytes;
    for (int i = 0; i < width; ++i)
        into[bigEndian ? width - 1 - i : i] = static_cast<unsigned char>(newValue >> (8 * i) & 0xFF);
    if (kind == Kind::kFlac) into[0] = static_cast<unsigned char>((sharedByte & 0xF0) | (into[0] & 0x0F));
}

LengthField readLengthField(const ReadAt& readAt) {
    const Header header(readAt, id3TagBytes(readAt));
    unsigned char head[16];
    if (!header.get(0, head, 12)) return {};
    if ((is(head, "RIFF") || is(head, "RIFX") || is(head, "RF64")) && is(head + 8, "WAVE"))
        return riffField(header, head);
    if (is(head, "riff") && header.get(0, head, 16) && head[4] == 0x2E && head[5] == 0x91) return w64Field(header);
    if (is(head, "FORM") && (is(head + 8, "AIFF") || is(head + 8, "AIFC"))) return aiffField(header, is(head + 8, "AIFC"));
    if (is(head, ".snd") || is(head, "dns.")) return auField(header, head);
    if (is(head, "caff")) return cafField(header);
    if (is(head, "fLaC")) return flacField(header);
    return {};
}

std::int64_t framesOfField(const LengthField& field, int format, int channels) {
    if (field.kind == Kind::kNone || !sameType(field.kind, format) || field.value == 0 || field.allOnes())
        return kNoPromise;
    if (field.kind == Kind::kFlac) return static_cast<std::int64_t>(field.value);
    const int width = bytesPerSample(format);
    if (width == 0 || channels < 1) return kNoPromise;
    const std::uint64_t frames =
        field.declared() / (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(channels));
    return frames <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? static_cast<std::int64_t>(frames)
               : kNoPromise;
}

std::int64_t bytesOfField(const LengthField& field, int format) {
    if (field.kind == Kind::kNone || field.kind == Kind::kFlac || !sameType(field.kind, format) || field.value == 0 ||
        field.allOnes() || bytesPerSample(format) != 0)
        return kNoPromise;
    const std::uint64_t bytes = field.declared();
    return bytes <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? static_cast<std::int64_t>(bytes)
                                                                                        : kNoPromise;
}

std::int64_t promisedFrames(const ReadAt& readAt, int format, int channels) {
    return framesOfField(readLengthField(readAt), format, channels);
}
