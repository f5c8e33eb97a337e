// Audio files through libsndfile: any format it reads, and output of the
// type that -t, the destination's extension or the input names, keeping
// the input's sample format where the type allows it. Output goes to a
// temporary file renamed into place (AtomicFile), or, for standard output
// and devices, straight into the stream.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/render/AtomicFile.h"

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
    // The frames the header promises (PromisedLength.h), or -1 where it
    // promises none or the input has no length (a pipe).
    std::int64_t promisedFrames() const { return promised_; }
    // Reads up to `frames` interleaved frames; returns how many were read.
    // Throws ToolError, also when the input ends before the frames its
    // header promises.
    std::int64_t read(float* interleaved, std::int64_t frames);

    struct Memory;

private:
    std::string path_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    bool lengthKnown_ = false;
    std::int64_t promised_ = -1, framesRead_ = 0;
    std::unique_ptr<Memory> memory_;
};

enum class SampleBits { kInput, k16, k24, k32, kFloat };

// A type named by -t (wav, flac, aiff, au, caf, w64, rf64, ogg, opus) or by a
// file's extension: the libsndfile major format, and the subtype the type
// always uses (Vorbis, Opus) or 0. False for a name no type has.
struct FileType {
    int major = 0;
    int fixedSubtype = 0;
};
bool fileTypeNamed(const std::string& name, FileType& type);
bool fileTypeOfPath(const std::string& path, FileType& type);
// The type names -t takes, and those a stream can carry.
const char* const* fileTypeNames();
bool streamable(const FileType& type);

// The libsndfile format to write: `type`, with the sample format `bits`
// asks for, or else the input's (`sourceFormat`) or the nearest the type
// holds. Throws ToolError (naming `path`) when the type cannot hold what
// was asked for.
int outputFormat(const FileType& type, SampleBits bits, int sourceFormat, int channels, int sampleRate,
                 bool stream, const std::string& path);

// "WAV 24-bit", "FLAC 16-bit", "WAV float", "OGG Vorbis".
std::string describeFormat(int format);
// Bits of an integer sample format (8 to 32), 0 for float and encoded ones.
int integerBitsOf(int format);
// Whether the format stores any float value, NaN and infinity included.
bool holdsFloat(int format);

class OutputAudio {
public:
    OutputAudio(const Destination& destination, int channels, int sampleRate, int format);
    ~OutputAudio();
    OutputAudio(const OutputAudio&) = delete;
    OutputAudio& operator=(const OutputAudio&) = delete;

    void write(const float* interleaved, std::int64_t frames);  // throws ToolError
    // Closes the sound file; a regular file is then complete on disk but not
    // yet in place (commit its file()). Throws ToolError.
    void finish();
    // The temporary file to commit, or null for a stream.
    AtomicFile* file() { return file_.get(); }

    struct StreamSink;

private:
    std::string path_;
    std::unique_ptr<AtomicFile> file_;
    std::unique_ptr<StreamSink> sink_;
    SNDFILE* sound_ = nullptr;
};
