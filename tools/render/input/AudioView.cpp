/*
 * Gives libsndfile the audio bytes in order, drawn from an InOrderInput. A promised length passes
 * straight through read() up to end_. An open one goes through readOpen(), which takes blocks,
 * stores them with hold(), has scan() look for a place where the audio may stop, hands out only
 * what lies before it and drops that with release(). Positions are offsets in the whole input, and
 * in open mode from_ <= at_ <= held_ holds throughout.
 */
#include "tools/render/input/AudioView.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "tools/render/input/OpenLength.h"
#include "tools/render/input/TemporaryFile.h"

namespace {

// How far before a candidate chunk its audio can end: a pad byte, or the
// padding of W64's last frames to 8 bytes.
constexpr std::uint64_t kBeforeCandidate = 8;

}  // namespace

// The positions at_, scan_, from_ and held_ start together at the first audio byte, so nothing is
// held yet. An open end_ stays at the largest 64-bit value until the input ends.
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
      scan_(field.dataStart),
      from_(field.dataStart),
      held_(field.dataStart) {}

AudioView::~AudioView() {
    if (file_ >= 0) close(file_);
}

sf_count_t AudioView::length() const {
    // The largest 64-bit value does not fit sf_count_t, so the result is capped before the cast.
    const auto most = static_cast<std::uint64_t>(std::numeric_limits<sf_count_t>::max() / 2);  // an open length's
    return static_cast<sf_count_t>(std::min(end_ - field_.dataStart, most));
}

sf_count_t AudioView::seek(sf_count_t offset, int whence) const {
    return (whence == SEEK_SET && offset == tell()) || (whence == SEEK_CUR && offset == 0) ? tell() : -1;
}

sf_count_t AudioView::read(void* into, sf_count_t count) {
    auto* bytes = static_cast<unsigned char*>(into);
    const auto want = static_cast<std::size_t>(std::max<sf_count_t>(count, 0));
    if (open_) return static_cast<sf_count_t>(readOpen(bytes, want));
    // A short count means the input stopped or failed before the promised end; InputAudio::read
    // turns that into an error.
    const std::size_t got = input_.take(at_, bytes, std::min<std::uint64_t>(want, end_ - at_));
    at_ += got;
    return static_cast<sf_count_t>(got);
}

void AudioView::scan(bool ended) {
    const Peek peek = [this](std::uint64_t at, unsigned char* into, std::size_t size) {
        return this->peek(at, into, size);
    };
    for (std::uint64_t audioEnd; tailRule_ && scan_ < held_; ++scan_) {
        if (mayEndIn(field_, copy_, copyLength_, peek, scan_, held_, ended, audioEnd)) {
            // Bytes already given cannot be taken back, so the end never falls before at_. Until
            // the input has ended, scan_ just stays at this candidate and is tried again with more
            // bytes.
            if (ended) end_ = std::max(audioEnd, at_);
            return;
        }
    }
}

std::size_t AudioView::readOpen(unsigned char* into, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        // With from_ at 900 and scan_ at 1000, bytes up to 992 may go out; the last 8 could still
        // be padding. The inner min keeps the subtraction from wrapping below zero.
        const std::uint64_t candidate = std::max(from_, scan_ - std::min(scan_, kBeforeCandidate));
        const std::uint64_t ready = ended_ ? end_ : tailRule_ ? candidate : held_;
        if (at_ < ready) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, ready - at_));
            if (!peek(at_, into + done, n)) break;
            at_ += n;
            done += n;
            release(at_);
            continue;
        }
        if (ended_) break;
        block_.resize(kInMemory);
        const std::size_t got = input_.take(held_, block_.data(), block_.size());
        if (got > 0 && !hold(block_.data(), got)) {
            // errno is saved at once, before another call can change it. Setting end_ to at_ makes
            // the loop stop without giving out the bytes still held.
            holdError_ = errno;
            end_ = at_;
        }
        ended_ = got == 0 || holdError_ != 0;
        // The end is first put after the last byte held; scan(true) may then move it back to where
        // a trailing chunk or header copy begins.
        if (got == 0) end_ = held_;
        if (!holdError_) scan(ended_);
    }
    return done;
}

bool AudioView::hold(const unsigned char* data, std::size_t size) {
    if (file_ < 0 && memory_.size() + size > kInMemory) {
        file_ = temporaryFile();
        // Byte 0 of the file stands for from_, so an input offset maps to offset - fileStart_ from
        // here on.
        fileStart_ = from_;
        if (file_ < 0 || !writeAll(file_, memory_.data(), memory_.size(), 0)) return false;
        memory_.clear();
    }
    if (file_ >= 0 && !writeAll(file_, data, size, held_ - fileStart_)) return false;
    if (file_ < 0) memory_.insert(memory_.end(), data, data + size);
    held_ += size;
    return true;
}

bool AudioView::peek(std::uint64_t at, unsigned char* into, std::size_t size) const {
    // Testing `at` against held_ first keeps held_ - at from wrapping around.
    if (at < from_ || at > held_ || size > held_ - at) return false;
    if (file_ < 0) return std::memcpy(into, memory_.data() + (at - from_), size), true;
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = pread(file_, into + done, size - done, static_cast<off_t>(at + done - fileStart_));
        // An interrupted read adds 0 and is tried again; reaching the file's end early is a
        // failure.
        if (n == 0 || (n < 0 && errno != EINTR)) return false;
        done += static_cast<std::size_t>(std::max<ssize_t>(n, 0));
    }
    return true;
}

void AudioView::release(std::uint64_t at) {
    if (file_ < 0) memory_.erase(memory_.begin(), memory_.begin() + static_cast<std::ptrdiff_t>(at - from_));
    // Nothing held: back to memory, the file and what it held gone.
    if (file_ >= 0 && at == held_) close(file_), file_ = -1;
    from_ = at;
}
