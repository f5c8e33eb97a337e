// Whether a header's length is a promise or was left open, and the audio
// an open one stands for.
//
// A writer that cannot seek back to its header (one writing into a pipe)
// leaves a length there that it never fills in: 0, all ones, or its own
// placeholder, such as sox's 0x7ffff000 in a WAV's data size or 0x7f000008
// in AIFF's SSND, GStreamer's 0x7fff0000 and 0x7fff0008, arecord's
// 0x80000000, ffmpeg's 0x7fffffffffffffff in W64; flac copies such a size,
// in frames, into STREAMINFO's total. The rule:
//
// - a length field of 0 or all ones is open, and so is one that leaves no
//   audio by the format's own count: AIFF's SSND size of 8 (its offset and
//   block size only), CAF's data size of 4 (the edit count), W64's data
//   size of 24 (the chunk's header);
// - a byte length at or above 0x7f000000 (2 GiB less 16 MiB) that the file
//   cannot hold is open: no writer's placeholder is below it, and a real
//   length that large is a file of 2 GiB or more, whose truncated copy then
//   reads to its end with a note instead of failing;
// - a FLAC total is open when its STREAMINFO has no MD5 sum (the encoder
//   never came back to it) and the total, in the bytes its frames take
//   unpacked, is at or above the same mark;
// - every other length is a promise: a file that holds less fails.
//
// Read through a pipe, where the file's size is unknown, a byte length at
// or above the mark is open too. An open length's audio runs to the end of
// the file, less chunks that end it exactly (GStreamer's wavenc puts a
// LIST chunk there): libsndfile then reads it with the field corrected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/render/input/PromisedLength.h"

constexpr std::uint64_t kPlaceholderMark = 0x7F000000;
// The most bytes of chunks looked for after open-length audio.
constexpr std::size_t kTrailingWindow = 64 * 1024;

enum class LengthKind { kNone, kPromise, kOpen };

// `holds`: the bytes from the audio's start to the end of the file, or -1
// where the size is unknown (a pipe).
LengthKind judgeLength(const LengthField& field, std::int64_t holds);

// Where chunks end the file after audio whose length is open: `tail` holds
// the file's last `size` bytes, from `tailStart` on. Returns the audio's
// end (a pad byte before the chunks excluded), or tailStart + size where
// no chain of chunks parses from after the audio's start to exactly the
// end. Types without chunks after the audio (AU, CAF, FLAC) have none.
std::uint64_t audioEnd(const LengthField& field, const unsigned char* tail, std::size_t size, std::uint64_t tailStart);

// The same over a whole file of `fileSize` bytes read through `readAt`.
std::uint64_t audioEndOfFile(const LengthField& field, const ReadAt& readAt, std::uint64_t fileSize);

// The field's value for `audioBytes` of audio (FLAC: 0, which reads to the end).
std::uint64_t correctedValue(const LengthField& field, std::uint64_t audioBytes);
// Whether libsndfile reads the type right from a pipe: not FLAC, CAF, RF64
// or W64 (StreamRelay.h; nor MP3, which has no length field), nor audio in
// blocks (ADPCM, GSM 6.10), whose promise only a file's size can hold, nor
// an AIFF whose samples start after an offset.
bool pipeReadable(const LengthField& field);
// The value with which libsndfile reads a pipe to its end.
std::uint64_t streamValue(const LengthField& field);

// How the field put the length, for the note that says it was open:
// "0", "all ones", "0x7ffff000 bytes, more than the file holds", ...
std::string describeOpenField(const LengthField& field);

// Copies of the header in a file's audio, as sox writes W64 and CAF into a
// pipe. sox hands libsndfile I/O of its own that says a pipe can seek, so
// each time libsndfile goes back to fill in the header, the header lands
// where the stream stands instead: the file holds its header, a copy of it
// (its length still 0), the audio, and a last copy, at the end. Read as
// the header promises, the file is empty; read to its end from the first
// header, the copies are clicks in the audio. The audio is what lies
// between the last copy before it and the copy after it.
struct HeaderCopies {
    bool found = false;
    std::uint64_t headerAt = 0;  // the last copy before the audio: read as the file's start
    std::uint64_t audioEnd = 0;  // where the copy after the audio begins, or the file's end
};

// The copies in a W64 or CAF file of `size` bytes; found is false for any
// other type, or a header that is not written again where its audio begins.
HeaderCopies headerCopies(const LengthField& field, const ReadAt& readAt, std::uint64_t size);

// Whether the header is written again where its audio begins: what a
// stream's first bytes tell.
bool repeatsItsHeader(const LengthField& field, const ReadAt& readAt);
