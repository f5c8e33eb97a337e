// An input's bytes at an offset, as the header walk reads them, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Reads up to `size` bytes at `offset`; fewer only at the end (or where a stream no longer holds them).
using ReadAt = std::function<std::size_t(std::uint64_t offset, unsigned char* into, std::size_t size)>;
