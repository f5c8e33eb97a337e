// Whether a header's length is a promise or was left open, and where the
// audio of an open one ends.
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
// - a byte length at or above 0x7f000000 (2 GiB less 16 MiB) that the input
//   cannot hold, or whose input's size is not known (a pipe), is open: no
//   writer's placeholder is below it;
// - a FLAC total is open when its STREAMINFO has no MD5 sum (the encoder
//   never came back to it) and the total, in the bytes its frames take
//   unpacked, is at or above the same mark;
// - every other length is a promise: an input that holds less fails.
//
// An open length's audio runs to the end of the input, less chunks that
// end it exactly (docs/dav-render.md has the rule byte by byte).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "tools/render/input/PromisedLength.h"

constexpr std::uint64_t kPlaceholderMark = 0x7F000000;

enum class LengthKind { kNone, kPromise, kOpen };

// `holds`: the bytes from the audio's start to the end of the input, or -1
// where the size is unknown (a pipe).
LengthKind judgeLength(const LengthField& field, std::int64_t holds);

// The input's bytes at `at`, as far as they have come; false where they
// have not (or are no longer held).
using Peek = std::function<bool(std::uint64_t at, unsigned char* into, std::size_t size)>;

// Whether the input can end at `at` in chunks after open-length audio, or
// in a copy of its header `copyLength` bytes long that starts as `copy`
// does (sox's W64 and CAF in a pipe: OpenAudio.h), given its bytes up to
// `end` and whether that is all of them. Where it can, `audioEnd` is where
// the audio ends. The chunks' sizes are those their 32-bit fields can give.
bool mayEndIn(const LengthField& field, const std::string& copy, std::uint64_t copyLength, const Peek& peek,
              std::uint64_t at, std::uint64_t end, bool ended, std::uint64_t& audioEnd);

// Where chunks end a whole input after open-length audio: `tail` holds its
// last `size` bytes, from `tailStart` on. Returns the audio's end, or
// tailStart + size where no chain of chunks runs from after the audio's
// start to exactly the end. Types without chunks after the audio (AU,
// CAF, FLAC) have none.
std::uint64_t audioEnd(const LengthField& field, const unsigned char* tail, std::size_t size, std::uint64_t tailStart);

// Whether chunks may follow the audio in the field's type.
bool hasTrailingChunks(const LengthField& field);

// How the field put the length, for the note that says it was open:
// "0", "all ones", "0x7ffff000 bytes, more than the file holds", ...
std::string describeOpenField(const LengthField& field);
