// How long a file's header says its audio is. libsndfile trims that to what
// the file holds, and says nothing, so a file cut short (a copy still in
// progress) would read as a shorter whole; the promise read here, held
// against the frames actually read, tells the two apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Reads up to `size` bytes at `offset` of a file; returns how many it read,
// fewer only at its end (or on an error).
using ReadAt = std::function<std::size_t(std::uint64_t offset, unsigned char* into, std::size_t size)>;

// The frames promised by a WAV (RIFF or RIFX) or RF64 data chunk, an AIFF
// or AIFC SSND chunk, an AU header or FLAC's STREAMINFO, read through
// `readAt`. `format` and `channels` are what libsndfile made of the same
// file: its type must be the one the header names, and its sample encoding
// turns bytes into frames. -1 where the header promises nothing to hold it
// to: a length left open (0 or all ones, as a stream's header has it),
// another type, an encoding without a fixed size a sample, or a header
// that cannot be followed.
std::int64_t promisedFrames(const ReadAt& readAt, int format, int channels);
