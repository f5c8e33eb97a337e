// How long a header says its audio is: a promise the input is held to by
// every route, so that a file cut short (a copy still in progress) fails
// instead of reading as a shorter whole. Whether a length is a writer's
// placeholder instead is OpenLength.h's to judge.
#pragma once

#include <cstdint>

#include "tools/render/input/ReadAt.h"

// A header's length field, as the walk (HeaderWalk.h) finds it: the WAV,
// RIFX or RF64 data chunk's (RF64's ds64 size where the chunk's own field
// is full), W64's data chunk's, the AIFF SSND chunk's, AU's, CAF's data
// chunk's, or FLAC's STREAMINFO total.
struct LengthField {
    enum class Kind { kNone, kRiff, kRifx, kRf64, kW64, kAiff, kAu, kCaf, kFlac };
    Kind kind = Kind::kNone;
    int fieldBytes = 0;          // 4 or 8; FLAC's 36-bit total counts as 5
    std::uint64_t value = 0;     // the field as it stands: bytes, or FLAC's frames
    // What the field counts besides the audio: W64's chunk header, AIFF's
    // offset and block size, CAF's edit count.
    std::uint64_t overhead = 0;
    std::uint64_t dataStart = 0; // the audio's first byte (not for FLAC)
    int frameBytes = 0;          // bytes a frame, 0 where the header cannot tell
    bool flacUnfinished = false; // FLAC: STREAMINFO without its MD5 sum, as an encoder that could not seek back leaves it

    bool allOnes() const;  // the field's largest value: a length left to the end of the stream
    std::uint64_t declared() const { return value >= overhead ? value - overhead : 0; }  // bytes, or FLAC's frames
};

// The frames a header promises, for a file libsndfile read as `format`
// with `channels`: -1 where it promises nothing to hold it to (a length 0
// or all ones, another type, an encoding without a fixed size a sample).
std::int64_t promisedFrames(const ReadAt& readAt, int format, int channels);
std::int64_t framesOfField(const LengthField& field, int format, int channels);
// The bytes of audio promised where frames cannot be counted from them
// (ADPCM, GSM 6.10, whose last block libsndfile pads), else -1.
std::int64_t bytesOfField(const LengthField& field, int format);
