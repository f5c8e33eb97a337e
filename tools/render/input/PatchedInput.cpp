#include "tools/render/input/PatchedInput.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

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
