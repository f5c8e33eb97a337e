#include "tools/render/input/AudioView.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include "tools/render/input/OpenLength.h"

namespace {

constexpr std::size_t kBlock = 64 * 1024;
// How far before a candidate chunk its audio can end: a pad byte, or the
// padding of W64's last frames to 8 bytes.
constexpr std::uint64_t kBeforeCandidate = 8;

}  // namespace

AudioView::AudioView(InOrderInput& input, const LengthField& field, bool open, std::string copy,
                     std::uint64_t copyLength)
    : input_(input),
      field_(field),
      open_(open),
      tailRule_(open && (copyLength > 0 || hasTrailingChunks(field))),
      copy_(std::move(copy)),
      copyLength_(copyLength),
      at_(field.dataStart),
      end_(open ? std::numeric_limits<std::uint64_t>::max() : field.dataStart + field.declared()),
      scan_(field.dataStart) {
    held_.startAt(field.dataStart);
}

SF_VIRTUAL_IO AudioView::io() { return {length, seek, read, write, tell}; }

sf_count_t AudioView::length(void* user) {
    const auto* v = static_cast<AudioView*>(user);
    // An open length: the most there can be.
    const std::uint64_t most = std::numeric_limits<sf_count_t>::max() / 2;
    return static_cast<sf_count_t>(std::min(v->end_ - v->field_.dataStart, most));
}

sf_count_t AudioView::tell(void* user) {
    const auto* v = static_cast<AudioView*>(user);
    return static_cast<sf_count_t>(v->at_ - v->field_.dataStart);
}

sf_count_t AudioView::seek(sf_count_t offset, int whence, void* user) {
    // Read in order: only where it stands.
    const sf_count_t here = tell(user);
    if ((whence == SEEK_SET && offset == here) || (whence == SEEK_CUR && offset == 0)) return here;
    return -1;
}

sf_count_t AudioView::write(const void*, sf_count_t, void*) { return 0; }

sf_count_t AudioView::read(void* into, sf_count_t count, void* user) {
    auto* v = static_cast<AudioView*>(user);
    auto* bytes = static_cast<unsigned char*>(into);
    const auto want = static_cast<std::size_t>(std::max<sf_count_t>(count, 0));
    if (v->open_) return static_cast<sf_count_t>(v->readOpen(bytes, want));
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(want, v->end_ - v->at_));
    const std::size_t got = v->input_.take(v->at_, bytes, n);
    v->at_ += got;
    return static_cast<sf_count_t>(got);
}

std::uint64_t AudioView::releasable() const {
    if (ended_) return end_;
    if (!tailRule_) return held_.end();
    return std::max(held_.from(), scan_ > kBeforeCandidate ? scan_ - kBeforeCandidate : 0);
}

// Moves scan_ to the first place from which the input may still end in
// what is not audio.
void AudioView::scan(bool ended) {
    if (!tailRule_) return;
    const Peek peek = [this](std::uint64_t at, unsigned char* into, std::size_t size) {
        return held_.peek(at, into, size);
    };
    for (std::uint64_t audioEnd; scan_ < held_.end(); ++scan_) {
        if (mayEndIn(field_, copy_, copyLength_, peek, scan_, held_.end(), ended, audioEnd)) {
            if (ended) end_ = std::max(audioEnd, at_);
            return;
        }
    }
}

std::size_t AudioView::readOpen(unsigned char* into, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const std::uint64_t ready = releasable();
        if (at_ < ready) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, ready - at_));
            if (!held_.peek(at_, into + done, n)) break;
            at_ += n;
            done += n;
            held_.release(at_);
            continue;
        }
        if (ended_) break;
        block_.resize(kBlock);
        const std::size_t got = input_.take(held_.end(), block_.data(), block_.size());
        if (got == 0) {
            end_ = held_.end();
            scan(true);
            ended_ = true;
        } else if (!held_.append(block_.data(), got)) {
            holdError_ = errno;
            end_ = at_;
            ended_ = true;
        } else {
            scan(false);
        }
    }
    return done;
}
