// A file's bytes read at an offset, by whoever holds them: a file, memory,
// or a stream read in order. The header walk reads through it and never
// asks which; it asks in order, so a stream serves it as a file does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Reads up to `size` bytes at `offset` of a file; returns how many it read,
// fewer only at its end (or on an error, or before what a stream still holds).
using ReadAt = std::function<std::size_t(std::uint64_t offset, unsigned char* into, std::size_t size)>;
