// The input, read the same way by every route: a named file, a file held
// in memory, standard input or a FIFO. Our header walk (HeaderWalk.h)
// reads the uncompressed containers, and libsndfile decodes their audio
// bytes as raw samples (AudioView.h); libsndfile parses the other types
// itself (SeekableView.h). Either way the header's length is judged
// (OpenLength.h): a promise the input is held to, or an open length whose
// audio is read to the end.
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
    // The same for a file held in memory (kept by the caller meanwhile),
    // named `name` in messages.
    InputAudio(const std::string& name, const unsigned char* data, std::size_t size);
    ~InputAudio();
    InputAudio(const InputAudio&) = delete;
    InputAudio& operator=(const InputAudio&) = delete;

    int channels() const { return info_.channels; }
    int sampleRate() const { return info_.samplerate; }
    // The length, or -1 where it cannot be known before the end (a pipe).
    std::int64_t knownFrames() const { return known_; }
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
    // `base`: where standard input stood; `path`: the file's name, else null.
    void open(const struct stat& st, std::uint64_t base, const char* path);
    // `size`: the input's bytes where it is a file, else -1.
    void openOurs(const Layout& layout, std::int64_t size);
    void openTheirs(const Layout& layout, std::int64_t size, std::uint64_t base, const char* path);

    std::string shown_;  // the input as messages name it
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    std::int64_t known_ = -1, promised_ = -1, framesRead_ = 0;
    std::int64_t promisedBytes_ = -1;  // where frames cannot be counted from bytes (PromisedLength.h)
    std::uint64_t heldBytes_ = 0;
    std::string openLength_;
    bool open_ = false;  // the length was left open: the audio ends where the input does
    // Descriptors closed last, after libsndfile: the input's, and a kept stream's.
    struct Descriptor {
        int fd = -1;
        bool own = false;
        ~Descriptor();
    } input_, kept_;
    std::unique_ptr<InOrderInput> source_;
    std::unique_ptr<AudioView> audio_;
    std::unique_ptr<SeekableView> seekable_;
};
