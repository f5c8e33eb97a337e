// How long a file's header says its audio is, and where it says so: a
// promise the input is held to by every route, so that a file cut short
// (a copy still in progress) fails instead of reading as a shorter whole.
// Whether a length is a writer's placeholder instead is OpenLength.h's to
// judge.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/render/input/ReadAt.h"

// A header's length field, as the header walk (HeaderWalk.h) finds it: the
// WAV (RIFF or RIFX) or RF64 data chunk (RF64's ds64 size where the
// chunk's own field is full), W64's data chunk, the AIFF or AIFC SSND
// chunk, an AU header, CAF's data chunk, FLAC's STREAMINFO total.
struct LengthField {
    enum class Kind { kNone, kRiff, kRifx, kRf64, kW64, kAiff, kAu, kCaf, kFlac };
    Kind kind = Kind::kNone;
    int fieldBytes = 0;          // 4 or 8; FLAC's 36-bit total counts as 5
    std::uint64_t value = 0;     // the field as it stands: bytes, or FLAC's frames
    std::uint64_t overhead = 0;  // what the field counts besides the audio: W64's chunk header, AIFF's offset and block size, CAF's edit count
    std::uint64_t dataStart = 0; // the audio's first byte (not for FLAC)
    int frameBytes = 0;          // bytes a frame, 0 where the header cannot tell
    bool flacUnfinished = false; // FLAC: STREAMINFO without its MD5 sum, as an encoder that could not seek back leaves it
    int formatTag = 0;           // WAV, RF64, W64: fmt's format tag (an extensible one's sub-format), 0 where none

    // Whether the audio is coded in blocks whose bytes do not count its
    // frames (ADPCM, GSM 6.10): a promise in bytes.
    bool blockCoded() const;
    // The field's largest value: a length left to the end of the stream.
    bool allOnes() const;
    // The audio bytes the field declares (frames for FLAC).
    std::uint64_t declared() const { return value >= overhead ? value - overhead : 0; }
};

LengthField readLengthField(const ReadAt& readAt);

// The frames promised by the header, read through `readAt`. `format` and
// `channels` are what libsndfile made of the same file: its type must be
// the one the header names, and its sample encoding turns bytes into
// frames. -1 where the header promises nothing to hold it to: a length 0
// or all ones, another type, an encoding without a fixed size a sample, or
// a header that cannot be followed.
std::int64_t promisedFrames(const ReadAt& readAt, int format, int channels);
// The same from a field already read.
std::int64_t framesOfField(const LengthField& field, int format, int channels);
// The bytes of audio promised where frames cannot be counted from them
// (ADPCM, GSM 6.10; libsndfile pads a last block it reads short, so the
// frames it gives a cut file can match a whole one's): a file that holds
// fewer bytes than these is cut short. -1 where framesOfField holds the
// promise, or nothing does.
std::int64_t bytesOfField(const LengthField& field, int format);
