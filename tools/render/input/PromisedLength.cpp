#include "tools/render/input/PromisedLength.h"

#include <sndfile.h>

#include <limits>

#include "tools/render/format/SoundFormat.h"
#include "tools/render/input/HeaderWalk.h"

namespace {

using Kind = LengthField::Kind;

bool promisesAnything(const LengthField& field, int format) {
    static const int kTypes[] = {0, SF_FORMAT_WAV, SF_FORMAT_WAV, SF_FORMAT_RF64, SF_FORMAT_W64,
                                 SF_FORMAT_AIFF, SF_FORMAT_AU, SF_FORMAT_CAF, SF_FORMAT_FLAC};
    int type = format & SF_FORMAT_TYPEMASK;
    if (type == SF_FORMAT_WAVEX) type = SF_FORMAT_WAV;
    return field.kind != Kind::kNone && kTypes[static_cast<int>(field.kind)] == type && field.value != 0 &&
           !field.allOnes();
}

std::int64_t count(std::uint64_t n) {
    return n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? static_cast<std::int64_t>(n) : -1;
}

}  // namespace

bool LengthField::allOnes() const {
    if (kind == Kind::kFlac) return value == (std::uint64_t{1} << 36) - 1;
    return fieldBytes == 4 ? value == 0xFFFFFFFF : value == std::numeric_limits<std::uint64_t>::max();
}

std::int64_t framesOfField(const LengthField& field, int format, int channels) {
    if (!promisesAnything(field, format)) return -1;
    if (field.kind == Kind::kFlac) return count(field.value);
    const auto width = static_cast<std::uint64_t>(sampleBytes(format));
    return width == 0 || channels < 1 ? -1 : count(field.declared() / (width * static_cast<std::uint64_t>(channels)));
}

std::int64_t bytesOfField(const LengthField& field, int format) {
    const bool inBytes = field.kind != Kind::kFlac && sampleBytes(format) == 0;
    return promisesAnything(field, format) && inBytes ? count(field.declared()) : -1;
}

std::int64_t promisedFrames(const ReadAt& readAt, int format, int channels) {
    return framesOfField(walkHeader(readAt).length, format, channels);
}
