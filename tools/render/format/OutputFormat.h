// Audio files through libsndfile: output of the type that -t, the
// destination's extension or the input names, keeping the input's sample
// format where the type allows it (input is InputAudio.h's). Output goes
// to a temporary file renamed into place (AtomicFile), or, for standard
// output and devices, straight into the stream.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/render/safety/AtomicFile.h"

// libsndfile's message for `file` (null: the last failed open), without
// its "System error" prefix and final stop.
std::string libraryMessage(SNDFILE* file);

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
// Whether the format stores its samples plainly, one code a sample (PCM,
// float, u-law, A-law), so that an output can keep them; a compressed
// encoding (MP3, Vorbis, Opus, ADPCM, ALAC, ...) is decoded and written
// as 24-bit samples where the output's type has no encoding of its own.
bool plainSamples(int format);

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
