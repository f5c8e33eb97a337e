#include "tools/render/input/PatchedInput.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "tools/render/input/ChunkWalk.h"

HeaderPatch patchOf(const LengthField& field, std::uint64_t value) {
    HeaderPatch patch;
    patch.at = field.fieldAt;
    unsigned char bytes[8];
    field.encode(value, bytes);
    patch.bytes.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(field.fieldBytes));
    return patch;
}

void applyPatch(const HeaderPatch& patch, std::uint64_t offset, unsigned char* bytes, std::size_t count) {
    const std::uint64_t end = offset + count, patchEnd = patch.at + patch.bytes.size();
    for (std::uint64_t at = std::max(offset, patch.at); at < std::min(end, patchEnd); ++at)
        bytes[at - offset] = static_cast<unsigned char>(patch.bytes[at - patch.at]);
}

PatchedInput::PatchedInput(ReadAt source, std::uint64_t size, HeaderPatch patch, bool hideEnd)
    : source_(std::move(source)),
      size_(static_cast<sf_count_t>(std::min<std::uint64_t>(size, std::numeric_limits<sf_count_t>::max()))),
      patch_(std::move(patch)),
      hideEnd_(hideEnd) {}

SF_VIRTUAL_IO PatchedInput::io() { return {length, seek, read, write, tell}; }

std::size_t PatchedInput::readAt(std::uint64_t offset, unsigned char* into, std::size_t count) const {
    if (offset >= static_cast<std::uint64_t>(size_)) return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, static_cast<std::uint64_t>(size_) - offset));
    const std::size_t got = source_(offset, into, count);
    applyPatch(patch_, offset, into, got);
    return got;
}

sf_count_t PatchedInput::length(void* user) { return static_cast<PatchedInput*>(user)->size_; }

sf_count_t PatchedInput::seek(sf_count_t offset, int whence, void* user) {
    auto* p = static_cast<PatchedInput*>(user);
    if (whence == SEEK_END && p->hideEnd_) return -1;
    const sf_count_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? p->position_ : p->size_;
    if (offset < -from || offset > p->size_ - from) return -1;
    return p->position_ = from + offset;
}

sf_count_t PatchedInput::read(void* into, sf_count_t count, void* user) {
    auto* p = static_cast<PatchedInput*>(user);
    const std::size_t n = p->readAt(static_cast<std::uint64_t>(p->position_), static_cast<unsigned char*>(into),
                                    static_cast<std::size_t>(std::max<sf_count_t>(count, 0)));
    p->position_ += static_cast<sf_count_t>(n);
    return static_cast<sf_count_t>(n);
}

sf_count_t PatchedInput::write(const void*, sf_count_t, void*) { return 0; }

sf_count_t PatchedInput::tell(void* user) { return static_cast<PatchedInput*>(user)->position_; }

namespace {

// Well short of where libsndfile first loses a skipped chunk (a chunk of
// just over 50 KB, or smaller ones past 60 KB in all).
constexpr std::uint64_t kHeaderHeld = 32 << 10;

// The chunks libsndfile reads before the audio; it skips every other.
bool readByLibsndfile(const unsigned char* id) {
    return is(id, "desc") || is(id, "chan") || is(id, "pakt") || is(id, "kuki") || is(id, "info") ||
           is(id, "peak");
}

struct Piece {
    std::uint64_t at, from, length;  // in the view, in the file
};

}  // namespace

CafView withoutSkippedChunks(const ReadAt& file, std::uint64_t size) {
    CafView same{file, size, false};
    const Header header(file, 0);
    unsigned char head[4];
    if (!header.get(0, head, 4) || !is(head, "caff")) return same;
    std::vector<Piece> pieces{{0, 0, 8}};
    std::uint64_t at = 8, kept = 8;
    for (int i = 0;; ++i) {
        unsigned char chunk[12];
        if (i == kMostChunks || !header.get(at, chunk, sizeof chunk)) return same;
        if (is(chunk, "data")) break;
        const std::uint64_t length = 12 + (std::uint64_t{big32(chunk + 4)} << 32 | big32(chunk + 8));
        if (length < 12 || length > size || at > size - length) return same;  // libsndfile's to refuse
        if (readByLibsndfile(chunk)) {
            pieces.push_back({kept, at, length});
            kept += length;
        }
        at += length;
    }
    if (at < kHeaderHeld || at == kept) return same;
    pieces.push_back({kept, at, size - at});
    const std::uint64_t viewSize = kept + (size - at);
    ReadAt spliced = [file, pieces](std::uint64_t offset, unsigned char* into, std::size_t count) {
        std::size_t done = 0;
        for (const Piece& p : pieces) {
            if (done == count) break;
            const std::uint64_t here = offset + done;
            if (here < p.at || here - p.at >= p.length) continue;
            const std::uint64_t within = here - p.at;
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, p.length - within));
            const std::size_t got = file(p.from + within, into + done, want);
            done += got;
            if (got < want) break;
        }
        return done;
    };
    return {std::move(spliced), viewSize, true};
}
