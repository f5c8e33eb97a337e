// ID3v2 tags that some tools put before a WAV, AIFF or FLAC file proper.
#pragma once

#include <cstdint>
#include <cstring>

#include "tools/render/input/ReadAt.h"

// The bytes of the tags at the start of a file, 0 when there are none.
// Some writers put two in a row, and some set the footer flag without
// writing the footer: a footer counts only where its bytes are there.
inline std::uint64_t id3TagBytes(const ReadAt& file) {
    std::uint64_t at = 0;
    for (unsigned char tag[10]; file(at, tag, sizeof tag) == sizeof tag && std::memcmp(tag, "ID3", 3) == 0;) {
        std::uint64_t size = 0;
        for (int i = 6; i < 10; ++i) size = size << 7 | (tag[i] & 0x7Fu);
        at += 10 + size;
        if ((tag[5] & 0x10) != 0 && file(at, tag, 3) == 3 && std::memcmp(tag, "3DI", 3) == 0) at += 10;
    }
    return at;
}
