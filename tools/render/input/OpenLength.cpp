#include "tools/render/input/OpenLength.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <limits>
#include <vector>

#include "tools/render/input/ChunkWalk.h"

namespace {

using Kind = LengthField::Kind;

constexpr std::uint64_t kLargest64 = std::numeric_limits<std::uint64_t>::max();

// The unpacked bytes of `frames` frames of `frameBytes`, saturating.
std::uint64_t unpackedBytes(std::uint64_t frames, int frameBytes) {
    const auto width = static_cast<std::uint64_t>(std::max(frameBytes, 1));
    return frames > kLargest64 / width ? kLargest64 : frames * width;
}

// Wave64's chunk ids end as its own do.
const unsigned char kW64Suffix[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

// Whether chunks run from `at` exactly to the end of `tail`, which starts
// at `tailStart` of the file.
bool chunksToEnd(const LengthField& field, const unsigned char* tail, std::size_t size, std::uint64_t tailStart,
                 std::size_t at) {
    const bool w64 = field.kind == Kind::kW64;
    const bool big = field.kind == Kind::kRifx || field.kind == Kind::kAiff;
    const std::size_t header = w64 ? 24 : 8;
    for (int i = 0; i < kMostChunks; ++i) {
        if (size - at < header || !printable(tail + at)) return false;
        std::uint64_t body;
        if (w64) {
            if (std::memcmp(tail + at + 4, kW64Suffix, sizeof kW64Suffix) != 0) return false;
            const std::uint64_t whole = little64(tail + at + 16);
            if (whole < 24) return false;
            body = whole - 24;
        } else {
            body = big ? big32(tail + at + 4) : little32(tail + at + 4);
        }
        if (body > size - at - header) return false;
        const std::size_t end = at + header + static_cast<std::size_t>(body);
        // Bodies are padded, RIFF's and IFF's to an even length, W64's to
        // a multiple of 8 bytes in the file; the last may leave it out.
        const std::size_t pad = w64 ? static_cast<std::size_t>((8 - (tailStart + end) % 8) % 8) : body & 1;
        if (end == size || end + pad == size) return true;
        at = end + pad;
        if (at >= size) return false;
    }
    return false;
}

// The audio's end for chunks found at `at` (tail's offset), or none: the
// chunk must sit where one can follow audio of whole frames.
bool audioEndBefore(const LengthField& field, const unsigned char* tail, std::uint64_t tailStart, std::size_t at,
                    std::uint64_t& end) {
    const std::uint64_t here = tailStart + at;
    if (here < field.dataStart) return false;
    const std::uint64_t audio = here - field.dataStart;
    const auto frame = static_cast<std::uint64_t>(field.frameBytes);
    if (field.kind == Kind::kW64) {
        if (here % 8 != 0) return false;
        // The audio is padded to 8 bytes: the whole frames that pad to here.
        const std::uint64_t whole = frame ? audio / frame * frame : audio;
        if (audio - whole >= 8) return false;
        end = field.dataStart + whole;
        return true;
    }
    // Audio of an odd length is padded with a zero byte; only audio of one
    // byte a frame can have either length here, and a last sample of zero,
    // were it one, would be a full-scale click.
    if (frame > 0 && audio % 2 == 0 && audio > 0 && (audio - 1) % frame == 0 && at > 0 && tail[at - 1] == 0) {
        end = here - 1;
        return true;
    }
    // Some writers leave the pad out.
    if (frame == 0 || audio % frame == 0) {
        end = here;
        return true;
    }
    return false;
}

// A length that counts the chunk's own fields and no audio: AIFF's offset
// and block size, CAF's edit count, W64's chunk header. Written so, it
// says as little as 0 does.
bool leavesNoAudio(const LengthField& field) {
    return field.kind != Kind::kFlac && field.overhead > 0 && field.value <= field.overhead;
}

bool hasTrailingChunks(Kind kind) {
    return kind == Kind::kRiff || kind == Kind::kRifx || kind == Kind::kRf64 || kind == Kind::kW64 ||
           kind == Kind::kAiff;
}

}  // namespace

LengthKind judgeLength(const LengthField& field, std::int64_t holds) {
    if (field.kind == Kind::kNone) return LengthKind::kNone;
    if (field.value == 0 || field.allOnes() || leavesNoAudio(field)) return LengthKind::kOpen;
    if (field.kind == Kind::kFlac)
        return field.flacUnfinished && unpackedBytes(field.value, field.frameBytes) >= kPlaceholderMark
                   ? LengthKind::kOpen
                   : LengthKind::kPromise;
    const bool beyond = holds < 0 || field.declared() > static_cast<std::uint64_t>(holds);
    return field.value >= kPlaceholderMark && beyond ? LengthKind::kOpen : LengthKind::kPromise;
}

std::uint64_t audioEnd(const LengthField& field, const unsigned char* tail, std::size_t size, std::uint64_t tailStart) {
    const std::uint64_t fileEnd = tailStart + size;
    if (!hasTrailingChunks(field.kind)) return fileEnd;
    // The first place from which chunks run to the end: the most they can be.
    for (std::size_t at = 0; at + 8 <= size; ++at) {
        std::uint64_t end;
        if (audioEndBefore(field, tail, tailStart, at, end) && chunksToEnd(field, tail, size, tailStart, at)) return end;
    }
    return fileEnd;
}

std::uint64_t audioEndOfFile(const LengthField& field, const ReadAt& readAt, std::uint64_t fileSize) {
    const std::uint64_t from = std::max(field.dataStart, fileSize - std::min<std::uint64_t>(fileSize, kTrailingWindow));
    if (from >= fileSize) return fileSize;
    std::vector<unsigned char> tail(static_cast<std::size_t>(fileSize - from));
    const std::size_t got = readAt(from, tail.data(), tail.size());
    return audioEnd(field, tail.data(), got, from);
}

std::uint64_t correctedValue(const LengthField& field, std::uint64_t audioBytes) {
    if (field.kind == Kind::kFlac) return 0;
    const std::uint64_t largest = field.fieldBytes == 4 ? 0xFFFFFFFF : kLargest64;
    return audioBytes > largest - field.overhead ? largest : audioBytes + field.overhead;
}

bool pipeReadable(const LengthField& field) {
    // libsndfile's pipe reader takes an AIFF's SSND offset for samples, and
    // reads a W64's audio on over any chunk after it.
    const bool ssndOffset = field.kind == Kind::kAiff && field.overhead > 8;
    return field.kind != Kind::kFlac && field.kind != Kind::kCaf && field.kind != Kind::kRf64 &&
           field.kind != Kind::kW64 && !field.blockCoded() && !ssndOffset;
}

std::uint64_t streamValue(const LengthField& field) {
    // libsndfile takes W64's all ones for damage: the largest signed size
    // reads to the end.
    return field.fieldBytes == 8 ? 0x7FFFFFFFFFFFFFFF : 0xFFFFFFFF;
}

std::string describeOpenField(const LengthField& field) {
    if (field.value == 0) return "0";
    if (field.allOnes()) return "all ones";
    char text[96];
    if (leavesNoAudio(field)) {
        std::snprintf(text, sizeof text, "%llu bytes, no audio by the chunk's own count",
                      static_cast<unsigned long long>(field.value));
        return text;
    }
    if (field.kind == Kind::kFlac)
        std::snprintf(text, sizeof text, "%llu frames, left by an encoder that never finished the header",
                      static_cast<unsigned long long>(field.value));
    else
        std::snprintf(text, sizeof text, "0x%llx bytes, more than the file holds",
                      static_cast<unsigned long long>(field.value));
    return text;
}

namespace {

// The bytes every copy starts with: W64's "riff" id, CAF's file type and version.
std::size_t markBytes(const LengthField& field) {
    return field.kind == Kind::kW64 ? 16 : field.kind == Kind::kCaf ? 8 : 0;
}

// Whether a copy of the header starts at `at`.
bool copyAt(const ReadAt& readAt, std::uint64_t at, std::size_t mark) {
    unsigned char first[16], here[16];
    return readAt(0, first, mark) == mark && readAt(at, here, mark) == mark && std::memcmp(first, here, mark) == 0;
}

}  // namespace

bool repeatsItsHeader(const LengthField& field, const ReadAt& readAt) {
    const std::size_t mark = markBytes(field);
    return mark != 0 && field.dataStart >= mark && copyAt(readAt, field.dataStart, mark);
}

HeaderCopies headerCopies(const LengthField& field, const ReadAt& readAt, std::uint64_t size) {
    HeaderCopies copies;
    if (!repeatsItsHeader(field, readAt)) return copies;
    // Every copy as long as the first: libsndfile writes the same header.
    const std::uint64_t length = field.dataStart;
    const std::size_t mark = markBytes(field);
    copies.found = true;
    while (copies.headerAt + 2 * length <= size && copyAt(readAt, copies.headerAt + length, mark))
        copies.headerAt += length;
    copies.audioEnd = size;
    if (size >= copies.headerAt + 2 * length && copyAt(readAt, size - length, mark)) copies.audioEnd = size - length;
    return copies;
}
