// Whether a header's length is a promise or was left open, and where the
// audio of an open one ends. A writer that cannot seek back to its header
// (one writing into a pipe) leaves there 0, all ones, a size that counts
// no audio, or a placeholder of its own at or above kPlaceholderMark
// (sox's 0x7ffff000, GStreamer's 0x7fff0000, arecord's 0x80000000; flac
// copies such a size into STREAMINFO's total, without the MD5 sum): such
// a length is open, and the audio runs to the end of the input, less
// chunks that end it exactly. docs/dav-render.md has the rule byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "tools/render/input/PromisedLength.h"

constexpr std::uint64_t kPlaceholderMark = 0x7F000000;

enum class LengthKind { kNone, kPromise, kOpen };

// `holds`: the bytes from the audio's start to the end of the input, -1
// where its size is unknown (a pipe).
LengthKind judgeLength(const LengthField& field, std::int64_t holds);

// The input's bytes at `at`, where they are held.
using Peek = std::function<bool(std::uint64_t at, unsigned char* into, std::size_t size)>;

// Whether the input can end, from `at` on, in chunks after open-length
// audio (of the sizes their 32-bit fields can give), or in a copy of its
// header `copyLength` bytes long starting as `copy` does (sox's W64 and
// CAF in a pipe), given its bytes up to `end` and whether that is all.
// Where it can, `audioEnd` is where the audio ends.
bool mayEndIn(const LengthField& field, const std::string& copy, std::uint64_t copyLength, const Peek& peek,
              std::uint64_t at, std::uint64_t end, bool ended, std::uint64_t& audioEnd);
bool hasTrailingChunks(const LengthField& field);  // whether chunks may follow the audio in its type

// The audio's end in a whole input whose last `size` bytes, from
// `tailStart` on, are `tail`: before the first chunks that end it exactly.
std::uint64_t audioEnd(const LengthField& field, const unsigned char* tail, std::size_t size, std::uint64_t tailStart);

// How the field put the length, for the note that says it was open:
// "0", "all ones", "0x7ffff000 bytes, more than the file holds", ...
std::string describeOpenField(const LengthField& field);
