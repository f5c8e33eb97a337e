#include "tools/render/PromisedLength.h"

#include <sndfile.h>

#include <cstring>
#include <limits>

namespace {

constexpr std::int64_t kNoPromise = -1;
// More than any writer puts before its audio: a walk that has not found
// the audio by then gives up instead of wandering through the samples.
constexpr int kMostChunks = 1000;

class Header {
public:
    Header(const ReadAt& readAt, std::uint64_t base) : readAt_(readAt), base_(base) {}
    bool get(std::uint64_t offset, unsigned char* into, std::size_t size) const {
        return offset <= std::numeric_limits<std::uint64_t>::max() - base_ &&
               readAt_(base_ + offset, into, size) == size;
    }

private:
    const ReadAt& readAt_;
    std::uint64_t base_;
};

std::uint32_t big32(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint32_t little32(const unsigned char* p) {
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}
std::uint64_t little64(const unsigned char* p) { return std::uint64_t{little32(p + 4)} << 32 | little32(p); }

bool is(const unsigned char* id, const char* name) { return std::memcmp(id, name, 4) == 0; }

bool printable(const unsigned char* id) {
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7E) return false;
    return true;
}

// A length field saying "until the stream ends".
bool open32(std::uint32_t size) { return size == 0 || size == 0xFFFFFFFF; }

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

std::int64_t framesIn(std::uint64_t bytes, int format, int channels) {
    const int width = bytesPerSample(format);
    if (width == 0 || channels < 1) return kNoPromise;
    const std::uint64_t frames = bytes / (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(channels));
    return frames <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? static_cast<std::int64_t>(frames)
               : kNoPromise;
}

// Walks the chunks (a four-character id, a 32-bit size, the body) from
// `at`, calling visit(id, where, size) until it returns true. False when
// the header ends first.
template <typename Visit>
bool walkChunks(const Header& header, std::uint64_t at, bool bigEndian, Visit visit) {
    for (int i = 0; i < kMostChunks; ++i) {
        unsigned char chunk[8];
        if (!header.get(at, chunk, 8)) return false;
        const std::uint32_t size = bigEndian ? big32(chunk + 4) : little32(chunk + 4);
        if (visit(chunk, at, size)) return true;
        at += 8 + std::uint64_t{size};
        if (size & 1) {
            // Bodies are padded to an even length, but some writers leave
            // the pad out: take the next id where there is one.
            unsigned char id[4];
            const bool padded = header.get(at + 1, id, 4) && printable(id);
            if (padded || !(header.get(at, id, 4) && printable(id))) ++at;
        }
    }
    return false;
}

std::int64_t riffPromise(const Header& header, const unsigned char* head, int format, int channels) {
    const bool rf64 = is(head, "RF64");
    std::uint64_t ds64Size = 0;
    std::int64_t frames = kNoPromise;
    walkChunks(header, 12, is(head, "RIFX"), [&](const unsigned char* id, std::uint64_t at, std::uint32_t size) {
        unsigned char body[16];
        if (rf64 && is(id, "ds64") && size >= 16 && header.get(at + 8, body, 16)) ds64Size = little64(body + 8);
        if (!is(id, "data")) return false;
        // RF64 keeps the real size in ds64 when the chunk's own field is full.
        if (rf64 && size == 0xFFFFFFFF) {
            if (ds64Size != 0 && ds64Size != std::numeric_limits<std::uint64_t>::max())
                frames = framesIn(ds64Size, format, channels);
        } else if (!open32(size)) {
            frames = framesIn(size, format, channels);
        }
        return true;
    });
    return frames;
}

std::int64_t aiffPromise(const Header& header, int format, int channels) {
    std::int64_t frames = kNoPromise;
    walkChunks(header, 12, true, [&](const unsigned char* id, std::uint64_t at, std::uint32_t size) {
        if (!is(id, "SSND")) return false;
        // The samples follow an offset and a block size, after `offset` bytes more.
        unsigned char offset[4];
        if (!open32(size) && size >= 8 && header.get(at + 8, offset, 4) && big32(offset) <= size - 8)
            frames = framesIn(size - 8 - big32(offset), format, channels);
        return true;
    });
    return frames;
}

std::int64_t flacPromise(const Header& header) {
    // "fLaC", then STREAMINFO's block header and body: the 36-bit total of
    // frames sits in the low 4 bits of body byte 13 and bytes 14 to 17.
    unsigned char h[26];
    if (!header.get(0, h, sizeof h) || (h[4] & 0x7F) != 0) return kNoPromise;
    const unsigned char* info = h + 8;
    const std::uint64_t total = std::uint64_t{info[13] & 0x0Fu} << 32 | big32(info + 14);
    return total == 0 ? kNoPromise : static_cast<std::int64_t>(total);
}

// Where the file proper starts: after an ID3v2 tag, which libsndfile skips too.
std::uint64_t afterId3(const ReadAt& readAt) {
    unsigned char tag[10];
    if (readAt(0, tag, sizeof tag) != sizeof tag || std::memcmp(tag, "ID3", 3) != 0) return 0;
    std::uint64_t size = 0;
    for (int i = 6; i < 10; ++i) size = size << 7 | (tag[i] & 0x7Fu);
    const bool footer = (tag[5] & 0x10) != 0;
    return 10 + size + (footer ? 10 : 0);
}

}  // namespace

std::int64_t promisedFrames(const ReadAt& readAt, int format, int channels) {
    const Header header(readAt, afterId3(readAt));
    unsigned char head[12];
    if (!header.get(0, head, sizeof head)) return kNoPromise;
    const int major = format & SF_FORMAT_TYPEMASK;
    if ((is(head, "RIFF") || is(head, "RIFX")) && is(head + 8, "WAVE"))
        return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX ? riffPromise(header, head, format, channels)
                                                                  : kNoPromise;
    if (is(head, "RF64") && is(head + 8, "WAVE"))
        return major == SF_FORMAT_RF64 ? riffPromise(header, head, format, channels) : kNoPromise;
    if (is(head, "FORM") && (is(head + 8, "AIFF") || is(head + 8, "AIFC")))
        return major == SF_FORMAT_AIFF ? aiffPromise(header, format, channels) : kNoPromise;
    if (is(head, ".snd") || is(head, "dns.")) {
        const std::uint32_t size = is(head, ".snd") ? big32(head + 8) : little32(head + 8);
        return major == SF_FORMAT_AU && !open32(size) ? framesIn(size, format, channels) : kNoPromise;
    }
    if (is(head, "fLaC")) return major == SF_FORMAT_FLAC ? flacPromise(header) : kNoPromise;
    return kNoPromise;
}
