// Audio files through libsndfile: any format it reads, and output in the
// format that the destination's extension names, keeping the input's sample
// format where the output type allows it.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tools/render/AtomicFile.h"

class InputAudio {
public:
    explicit InputAudio(const std::string& path);  // throws ToolError
    ~InputAudio();
    InputAudio(const InputAudio&) = delete;
    InputAudio& operator=(const InputAudio&) = delete;

    int channels() const { return info_.channels; }
    int sampleRate() const { return info_.samplerate; }
    std::int64_t frames() const { return info_.frames; }
    int format() const { return info_.format; }
    // Reads up to `frames` interleaved frames; returns how many were read.
    std::int64_t read(float* interleaved, std::int64_t frames);

private:
    std::string path_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
};

class OutputAudio {
public:
    // Opens a temporary file beside `path`; `sourceFormat` is the input's
    // libsndfile format, whose sample type is kept where possible.
    OutputAudio(const std::string& path, int channels, int sampleRate, int sourceFormat);
    ~OutputAudio();
    OutputAudio(const OutputAudio&) = delete;
    OutputAudio& operator=(const OutputAudio&) = delete;

    void write(const float* interleaved, std::int64_t frames);  // throws ToolError
    void commit();  // closes and renames into place; throws ToolError

    // The libsndfile format for a file name, keeping `sourceFormat`'s sample
    // type where that type allows; throws ToolError for an unknown type.
    static int formatFor(const std::string& path, int channels, int sampleRate, int sourceFormat);

private:
    std::string path_;
    AtomicFile file_;
    SNDFILE* sound_ = nullptr;
};
