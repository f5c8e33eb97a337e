#include "host/ClapStreams.h"

#include <algorithm>
#include <cstring>

using namespace dav::clap;

ClapInputStream::ClapInputStream(std::vector<std::uint8_t> bytes, std::size_t chunk, std::size_t failAt)
    : bytes_(std::move(bytes)), chunk_(chunk == 0 ? 1 : chunk), failAt_(failAt) {
    stream_.ctx = this;
    stream_.read = [](const InputStream* s, void* buffer, std::uint64_t size) -> std::int64_t {
        auto* self = static_cast<ClapInputStream*>(s->ctx);
        if (self->at_ >= self->failAt_) return -1;
        std::size_t n = std::min<std::uint64_t>(size, self->chunk_);
        n = std::min(n, self->bytes_.size() - self->at_);
        n = std::min(n, self->failAt_ - self->at_);
        if (n > 0) std::memcpy(buffer, self->bytes_.data() + self->at_, n);
        self->at_ += n;
        return static_cast<std::int64_t>(n);
    };
}

ClapOutputStream::ClapOutputStream(std::size_t chunk, std::size_t failAt)
    : chunk_(chunk == 0 ? 1 : chunk), failAt_(failAt) {
    stream_.ctx = this;
    stream_.write = [](const OutputStream* s, const void* buffer, std::uint64_t size) -> std::int64_t {
        auto* self = static_cast<ClapOutputStream*>(s->ctx);
        if (self->bytes_.size() >= self->failAt_) return -1;
        std::size_t n = std::min<std::uint64_t>(size, self->chunk_);
        n = std::min(n, self->failAt_ - self->bytes_.size());
        const auto* from = static_cast<const std::uint8_t*>(buffer);
        self->bytes_.insert(self->bytes_.end(), from, from + n);
        return static_cast<std::int64_t>(n);
    };
}
