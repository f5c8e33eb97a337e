// Dav's state as a host saves it in a project, the same record for every
// face whose host keeps a plug-in's state as bytes (VST 3, CLAP): 18 bytes,
// little-endian on every platform, so that a project moves between
// machines:
//
//   0  4 bytes  "Dav3", which tells the record from another plug-in's
//   4  uint32   the record's version, 1
//   8  float32  FREQ, normalised (the float the effect stores)
//  12  float32  AMOUNT, normalised
//  16  uint8    Bypass, 0 or 1
//  17  uint8    Listen, 0 or 1
//
// A record is taken only whole and only as written: a stream shorter or
// longer than the record, another magic or version, a value outside 0 to 1
// (NaN included) or a switch other than 0 or 1 is refused, so that a
// damaged project leaves the instance as it was rather than half set. A
// later version that adds to the record must keep this one readable. Each
// face reads and writes it through its host's own streams. Nothing here
// allocates or throws.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace staterecord {

struct Setting {
    float freq = 0.0f, amount = 0.0f;  // normalised
    bool bypass = false, listen = false;
};

inline constexpr std::size_t kRecordBytes = 18;
inline constexpr std::uint32_t kRecordVersion = 1;
using Record = std::array<unsigned char, kRecordBytes>;

Record encode(const Setting& setting);
std::optional<Setting> decode(const unsigned char* bytes, std::size_t count);

}  // namespace staterecord
