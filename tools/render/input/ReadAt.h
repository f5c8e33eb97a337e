// A file's bytes read at any offset, by whoever holds them: a file's
// descriptor, memory, or a stream's head held back for a look. The header
// parsers read through it and never ask which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Reads up to `size` bytes at `offset` of a file; returns how many it read,
// fewer only at its end (or on an error).
using ReadAt = std::function<std::size_t(std::uint64_t offset, unsigned char* into, std::size_t size)>;
