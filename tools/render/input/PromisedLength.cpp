#include "tools/render/input/PromisedLength.h"

#include <sndfile.h>

#include <limits>

#include "tools/render/format/SoundFormat.h"
#include "tools/render/input/HeaderWalk.h"

namespace {

constexpr std::int64_t kNoPromise = -1;

using Kind = LengthField::Kind;

bool sameType(Kind kind, int format) {
    const int major = format & SF_FORMAT_TYPEMASK;
    switch (kind) {
    case Kind::kRiff:
    case Kind::kRifx: return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
    case Kind::kRf64: return major == SF_FORMAT_RF64;
    case Kind::kW64: return major == SF_FORMAT_W64;
    case Kind::kAiff: return major == SF_FORMAT_AIFF;
    case Kind::kAu: return major == SF_FORMAT_AU;
    case Kind::kCaf: return major == SF_FORMAT_CAF;
    case Kind::kFlac: return major == SF_FORMAT_FLAC;
    default: return false;
    }
}

std::int64_t asCount(std::uint64_t n) {
    return n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? static_cast<std::int64_t>(n)
                                                                                    : kNoPromise;
}

bool promisesAnything(const LengthField& field, int format) {
    return field.kind != Kind::kNone && sameType(field.kind, format) && field.value != 0 && !field.allOnes();
}

}  // namespace

bool LengthField::allOnes() const {
    if (kind == Kind::kFlac) return value == (std::uint64_t{1} << 36) - 1;
    return fieldBytes == 4 ? value == 0xFFFFFFFF : value == std::numeric_limits<std::uint64_t>::max();
}

bool LengthField::blockCoded() const {
    // PCM, IEEE float, A-law and mu-law count frames from bytes.
    return formatTag != 0 && formatTag != 1 && formatTag != 3 && formatTag != 6 && formatTag != 7;
}

LengthField readLengthField(const ReadAt& readAt) { return walkHeader(readAt).length; }

std::int64_t framesOfField(const LengthField& field, int format, int channels) {
    if (!promisesAnything(field, format)) return kNoPromise;
    if (field.kind == Kind::kFlac) return asCount(field.value);
    const int width = sampleBytes(format);
    if (width == 0 || channels < 1) return kNoPromise;
    return asCount(field.declared() / (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(channels)));
}

std::int64_t bytesOfField(const LengthField& field, int format) {
    if (!promisesAnything(field, format) || field.kind == Kind::kFlac || sampleBytes(format) != 0) return kNoPromise;
    return asCount(field.declared());
}

std::int64_t promisedFrames(const ReadAt& readAt, int format, int channels) {
    return framesOfField(readLengthField(readAt), format, channels);
}
