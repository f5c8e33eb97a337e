// The input, read the same way by every route: a named file, standard
// input, a FIFO, or memory. Our header walk (HeaderWalk.h) reads the
// uncompressed types, whose audio bytes libsndfile decodes as raw samples
// (AudioView.h); libsndfile parses the other types itself (SeekableView.h).
// Either way the header's length is judged (OpenLength.h): a promise the
// input is held to, or an open length whose audio runs to the end.
#pragma once

#include <sndfile.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class AudioView;
class InOrderInput;
class SeekableView;
struct Layout;

class InputAudio {
public:
    explicit InputAudio(const std::string& path);  // "-" is standard input; throws ToolError
    // The same for a file held in memory, named `name` in messages.
    InputAudio(const std::string& name, const unsigned char* data, std::size_t size);
    ~InputAudio();
    InputAudio(const InputAudio&) = delete;
    InputAudio& operator=(const InputAudio&) = delete;

    int channels() const { return info_.channels; }
    int sampleRate() const { return info_.samplerate; }
    std::int64_t knownFrames() const { return known_; }  // -1 where only the end tells (a pipe)
    int format() const { return info_.format; }
    std::int64_t promisedFrames() const { return promised_; }  // -1 where the header promises none
    // For a file whose header left its length open: how it gave the
    // length ("0", "all ones", ...); else empty.
    const std::string& openLength() const { return openLength_; }
    // Reads up to `frames` interleaved frames; returns how many were read.
    // Throws ToolError, also when the input ends before its promise.
    std::int64_t read(float* interleaved, std::int64_t frames);

private:
    // `base`: where standard input stood; `path`: a named file's, else null.
    void open(const struct stat& st, std::uint64_t base, const char* path);
    void openOurs(const Layout& layout, std::int64_t size);  // `size`: a file's bytes, else -1
    void openTheirs(const Layout& layout, std::int64_t size, std::uint64_t base, const char* path);

    std::string shown_;  // the input as messages name it
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    std::int64_t known_ = -1, promised_ = -1, framesRead_ = 0;
    std::int64_t promisedBytes_ = -1;  // where frames cannot be counted from bytes (PromisedLength.h)
    std::uint64_t heldBytes_ = 0;
    std::string openLength_;
    bool open_ = false;  // the length was left open: the audio ends where the input does
    struct Descriptor {  // closed after libsndfile: the input's, and a kept stream's
        int fd = -1;
        bool own = false;
        ~Descriptor();
    } input_, kept_;
    std::unique_ptr<InOrderInput> source_;
    std::unique_ptr<AudioView> audio_;
    std::unique_ptr<SeekableView> seekable_;
};
