#include "vst3/StateRecord.h"

namespace dav::vst3face {

std::optional<Setting> readRecord(vst3::IBStream& stream) {
    unsigned char bytes[kRecordBytes + 1];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const auto want = static_cast<std::int32_t>(sizeof bytes - got);
        std::int32_t n = 0;
        const vst3::Result result = stream.read(bytes + got, want, &n);
        if (n < 0 || n > want) return std::nullopt;
        got += static_cast<std::size_t>(n);
        // A stream at its end may say so with a result other than ok.
        if (result != vst3::kResultOk || n == 0) break;
    }
    return decode(bytes, got);
}

bool writeRecord(vst3::IBStream& stream, const Setting& setting) {
    Record record = encode(setting);
    std::size_t done = 0;
    while (done < record.size()) {
        const auto want = static_cast<std::int32_t>(record.size() - done);
        std::int32_t n = 0;
        if (stream.write(record.data() + done, want, &n) != vst3::kResultOk || n <= 0 || n > want) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace dav::vst3face
