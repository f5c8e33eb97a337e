#include "effect/StateRecord.h"

#include <cstring>

namespace staterecord {
namespace {

constexpr unsigned char kMagic[4] = {'D', 'a', 'v', '3'};

void putWord(unsigned char* at, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(word >> (8 * i));
}

std::uint32_t wordAt(const unsigned char* at) {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= std::uint32_t{at[i]} << (8 * i);
    return word;
}

std::uint32_t bitsOf(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

float floatOf(std::uint32_t bits) {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

bool normalised(float x) { return x >= 0.0f && x <= 1.0f; }

}  // namespace

Record encode(const Setting& setting) {
    Record r{};
    std::memcpy(r.data(), kMagic, sizeof kMagic);
    putWord(r.data() + 4, kRecordVersion);
    putWord(r.data() + 8, bitsOf(setting.freq));
    putWord(r.data() + 12, bitsOf(setting.amount));
    r[16] = setting.bypass ? 1 : 0;
    r[17] = setting.listen ? 1 : 0;
    return r;
}

std::optional<Setting> decode(const unsigned char* bytes, std::size_t count) {
    if (bytes == nullptr || count != kRecordBytes) return std::nullopt;
    if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0 || wordAt(bytes + 4) != kRecordVersion) return std::nullopt;
    Setting s;
    s.freq = floatOf(wordAt(bytes + 8));
    s.amount = floatOf(wordAt(bytes + 12));
    if (!normalised(s.freq) || !normalised(s.amount) || bytes[16] > 1 || bytes[17] > 1) return std::nullopt;
    // -0 is in range and as harmless as 0, but the faces hold every value
    // they take to +0; so does a record.
    s.freq += 0.0f, s.amount += 0.0f;
    s.bypass = bytes[16] == 1;
    s.listen = bytes[17] == 1;
    return s;
}

}  // namespace staterecord
