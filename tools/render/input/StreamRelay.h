// A stream (standard input, a FIFO) handed to libsndfile through a socket
// of our own, fed by a thread: its header is read first, so that its
// length can be judged (OpenLength.h) and an open one corrected before
// libsndfile reads it, and while a length is open the stream's last bytes
// are held back, so that chunks ending it are not read as audio.
// libsndfile reads the socket as it reads a pipe, never seeking.
//
// libsndfile 1.2 reads some types wrongly from a pipe: FLAC not at all,
// CAF as empty, RF64 without its first frames, MP3 outside its buffer, and
// the rest that pipeReadable (OpenLength.h) names. Such a stream is kept
// whole in a temporary file instead and read as a file; so is one whose length field is not in its first kMostHead bytes
// (or cannot be walked to), or that has an ID3v2 tag first (InputAudio),
// so that the one reading of a file decides its length.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tools/render/input/PatchedInput.h"
#include "tools/render/input/PromisedLength.h"

class StreamRelay {
public:
    // The most of the stream read as its header before the relay starts.
    static constexpr std::size_t kMostHead = 1 << 20;

    explicit StreamRelay(int source);  // not taken over; read from where it stands
    ~StreamRelay();                    // stops the relay and waits for its thread
    StreamRelay(const StreamRelay&) = delete;
    StreamRelay& operator=(const StreamRelay&) = delete;

    // The stream's first kMostHead bytes, read as they are asked for.
    ReadAt head();
    // Relays the stream: the header with `patch` in it, then the rest, all
    // of it, or with `open` its audio without the chunks that end it.
    // Throws ToolError when no thread or socket can be had.
    void start(const HeaderPatch& patch, const LengthField* open);
    // Instead of relaying: the whole stream, its header included, kept in
    // an unnamed temporary file (ours to close); its size in `size`.
    // Throws ToolError, naming the stream `shown`.
    int keep(std::uint64_t& size, const std::string& shown);
    // The end libsndfile reads (still ours to close).
    int descriptor() const { return reader_; }
    // Once libsndfile has met the end: the error that reading the stream
    // met (an errno value), or 0.
    int error() const { return error_.load(); }

private:
    void pull(std::size_t upTo);
    void run();
    bool waitFor(int fd, short events);
    bool send(const unsigned char* data, std::size_t size);

    int source_, reader_ = -1, writer_ = -1, stop_[2] = {-1, -1}, kept_ = -1;
    std::vector<unsigned char> pending_;  // read and not yet sent, from pendingAt_ of the stream
    std::uint64_t pendingAt_ = 0;
    bool ended_ = false;
    LengthField open_;
    bool holding_ = false;
    std::atomic<int> error_{0};
    std::thread thread_;
};
