// The input, read through libsndfile by every route: a named file, a file
// held in memory, standard input or a FIFO. The header's length is judged
// first (OpenLength.h): a promise the input is held to, or an open length
// whose audio is read to the end, with the field corrected for libsndfile
// where it would stop short or read chunks as audio.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/render/input/ReadAt.h"

class PatchedInput;
class StreamRelay;

class InputAudio {
public:
    explicit InputAudio(const std::string& path);  // "-" is standard input; throws ToolError
    // The same for a file held in memory (kept by the caller meanwhile),
    // named `name` in messages.
    InputAudio(const std::string& name, const unsigned char* data, std::size_t size);
    ~InputAudio();
    InputAudio(const InputAudio&) = delete;
    InputAudio& operator=(const InputAudio&) = delete;

    int channels() const { return info_.channels; }
    int sampleRate() const { return info_.samplerate; }
    // The length, or -1 where it cannot be known before the end (a pipe).
    std::int64_t knownFrames() const { return lengthKnown_ ? info_.frames : -1; }
    int format() const { return info_.format; }
    // The frames the header promises, or -1 where it promises none.
    std::int64_t promisedFrames() const { return promised_; }
    // For a file whose header left its length open, read to the file's
    // end: how the header gave the length ("0", "all ones", ...); else empty.
    const std::string& openLength() const { return openLength_; }
    // Reads up to `frames` interleaved frames; returns how many were read.
    // Throws ToolError, also when the input ends before the frames its
    // header promises.
    std::int64_t read(float* interleaved, std::int64_t frames);

private:
    void openSeekable(const ReadAt& tagged, std::uint64_t taggedSize, const char* path);
    void openStream(int fd);

    std::string shown_;  // the input as messages name it
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    bool lengthKnown_ = false;
    std::int64_t promised_ = -1, framesRead_ = 0;
    std::int64_t promisedBytes_ = -1;  // where frames cannot be counted from bytes (PromisedLength.h)
    std::uint64_t heldBytes_ = 0;
    std::string openLength_;
    bool open_ = false;  // the length was left open: the audio ends where the input does
    // The input's descriptor, closed last: the relay reads it to the end.
    struct Descriptor {
        int fd = -1;
        bool own = false;
        ~Descriptor();
    } input_;
    std::unique_ptr<PatchedInput> patched_;
    std::unique_ptr<StreamRelay> relay_;
};
