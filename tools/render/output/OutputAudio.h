// The output's audio, written through libsndfile in the format chosen for
// it (OutputFormat.h): to a temporary file renamed into place
// (AtomicFile), or, for standard output and devices, straight into the
// stream, WAV and AU behind a header of our own (StreamHeaders.h).
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tools/render/safety/AtomicFile.h"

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
