#include "tools/render/input/OpenLength.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/render/input/ChunkWalk.h"

namespace {

using Kind = LengthField::Kind;

// The largest chunk looked for after the audio: what a 32-bit size gives.
constexpr std::uint64_t kLargestChunk = 0xFFFFFFFF;

// Wave64's chunk ids end as its own do.
const unsigned char kW64Suffix[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

// Whether chunks can run from `at` exactly to the input's end.
bool chunksMayEnd(const LengthField& field, const Peek& peek, std::uint64_t at, std::uint64_t end, bool ended) {
    const bool w64 = field.kind == Kind::kW64;
    const bool big = field.kind == Kind::kRifx || field.kind == Kind::kAiff;
    const std::size_t header = w64 ? 24 : 8;
    for (int i = 0; i < kMostChunks; ++i) {
        unsigned char h[24];
        if (end - at < header) return !ended;
        if (!peek(at, h, header) || !printable(h)) return false;
        std::uint64_t body;
        if (w64) {
            const std::uint64_t whole = little64(h + 16);
            if (std::memcmp(h + 4, kW64Suffix, sizeof kW64Suffix) != 0 || whole < 24 || whole - 24 > kLargestChunk)
                return false;
            body = whole - 24;
        } else {
            body = big ? big32(h + 4) : little32(h + 4);
        }
        // Bodies are padded, RIFF's and IFF's to an even length, W64's to
        // a multiple of 8 bytes in the input; the last may leave it out.
        const std::uint64_t chunkEnd = at + header + body;
        const std::uint64_t padded = chunkEnd + (w64 ? (8 - chunkEnd % 8) % 8 : body & 1);
        if (end == chunkEnd || end == padded) return true;
        if (end < padded) return !ended;
        at = padded;
    }
    return false;
}

// Where audio would end for a chunk at `at`: the chunk must sit where one
// can follow audio of whole frames.
bool audioEndBefore(const LengthField& field, const Peek& peek, std::uint64_t at, std::uint64_t& end) {
    if (at < field.dataStart) return false;
    const std::uint64_t audio = at - field.dataStart;
    const auto frame = static_cast<std::uint64_t>(field.frameBytes);
    if (field.kind == Kind::kW64) {
        if (at % 8 != 0) return false;
        // The audio is padded to 8 bytes: the whole frames that pad to here.
        const std::uint64_t whole = frame ? audio / frame * frame : audio;
        end = field.dataStart + whole;
        return audio - whole < 8;
    }
    // Audio of an odd length is padded with a zero byte; only audio of one
    // byte a frame can have either length here, and a last sample of zero,
    // were it one, would be a full-scale click.
    unsigned char before;
    if (frame > 0 && audio % 2 == 0 && audio > 0 && (audio - 1) % frame == 0 && peek(at - 1, &before, 1) &&
        before == 0) {
        end = at - 1;
        return true;
    }
    // Some writers leave the pad out.
    end = at;
    return frame == 0 || audio % frame == 0;
}

// A length that counts the chunk's own fields and no audio: AIFF's offset
// and block size, CAF's edit count, W64's chunk header. Written so, it
// says as little as 0 does.
bool leavesNoAudio(const LengthField& field) {
    return field.kind != Kind::kFlac && field.overhead > 0 && field.value <= field.overhead;
}

}  // namespace

bool hasTrailingChunks(const LengthField& field) {
    return field.kind != Kind::kNone && field.kind != Kind::kAu && field.kind != Kind::kCaf && field.kind != Kind::kFlac;
}

LengthKind judgeLength(const LengthField& field, std::int64_t holds) {
    if (field.kind == Kind::kNone) return LengthKind::kNone;
    if (field.value == 0 || field.allOnes() || leavesNoAudio(field)) return LengthKind::kOpen;
    // A FLAC total counts frames: the mark in the bytes they take unpacked.
    const auto frame = static_cast<std::uint64_t>(std::max(field.frameBytes, 1));
    if (field.kind == Kind::kFlac)
        return field.flacUnfinished && field.value >= (kPlaceholderMark + frame - 1) / frame ? LengthKind::kOpen
                                                                                             : LengthKind::kPromise;
    const bool beyond = holds < 0 || field.declared() > static_cast<std::uint64_t>(holds);
    return field.value >= kPlaceholderMark && beyond ? LengthKind::kOpen : LengthKind::kPromise;
}

bool mayEndIn(const LengthField& field, const std::string& copy, std::uint64_t copyLength, const Peek& peek,
              std::uint64_t at, std::uint64_t end, bool ended, std::uint64_t& audioEnd) {
    if (!audioEndBefore(field, peek, at, audioEnd)) return false;
    if (copyLength == 0) return hasTrailingChunks(field) && chunksMayEnd(field, peek, at, end, ended);
    // sox's last copy of the header: its first bytes, at exactly its length from the end.
    unsigned char first[16];
    if (end - at < copy.size()) return !ended;
    return peek(at, first, copy.size()) && std::memcmp(first, copy.data(), copy.size()) == 0 &&
           (ended ? end - at == copyLength : end - at <= copyLength);
}

std::uint64_t audioEnd(const LengthField& field, const unsigned char* tail, std::size_t size, std::uint64_t tailStart) {
    const Peek peek = [&](std::uint64_t at, unsigned char* into, std::size_t n) {
        if (at < tailStart || at - tailStart > size || n > size - (at - tailStart)) return false;
        std::memcpy(into, tail + (at - tailStart), n);
        return true;
    };
    std::uint64_t end;
    for (std::size_t at = 0; at < size; ++at)
        if (mayEndIn(field, {}, 0, peek, tailStart + at, tailStart + size, true, end)) return end;
    return tailStart + size;
}

std::string describeOpenField(const LengthField& field) {
    if (field.value == 0) return "0";
    if (field.allOnes()) return "all ones";
    if (leavesNoAudio(field)) return std::to_string(field.value) + " bytes, no audio by the chunk's own count";
    if (field.kind == Kind::kFlac)
        return std::to_string(field.value) + " frames, left by an encoder that never finished the header";
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(field.value));
    return hex + std::string(" bytes, more than the file holds");
}
