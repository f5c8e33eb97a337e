#include "tools/render/format/OutputFormat.h"

#include <sndfile.h>

#include <vector>

#include "tools/render/ToolError.h"
#include "tools/render/format/SoundFormat.h"
#include "tools/render/output/StreamHeaders.h"

namespace {

int subtypeFor(SampleBits bits) {
    switch (bits) {
    case SampleBits::k16: return SF_FORMAT_PCM_16;
    case SampleBits::k24: return SF_FORMAT_PCM_24;
    case SampleBits::k32: return SF_FORMAT_PCM_32;
    case SampleBits::kFloat: return SF_FORMAT_FLOAT;
    default: return 0;
    }
}

std::string bitsName(SampleBits bits) {
    switch (bits) {
    case SampleBits::k16: return "16-bit";
    case SampleBits::k24: return "24-bit";
    case SampleBits::k32: return "32-bit";
    default: return "float";
    }
}

bool formatOk(int format, int channels, int sampleRate) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = format;
    return sf_format_check(&info);
}

}  // namespace

int outputFormat(const FileType& type, SampleBits bits, int sourceFormat, int channels, int sampleRate,
                 bool stream, const std::string& path) {
    const std::string name = path == "-" ? "standard output" : "'" + path + "'";
    if (stream && !streamable(type))
        throw ToolError("cannot write " + name + ": a stream takes only WAV, FLAC or AU (-t wav, flac or au)");
    const int wanted = subtypeFor(bits);
    // A compressed input's encoding (MP3, Vorbis, ADPCM, ...) is never
    // written again: its decoded samples become 24-bit.
    const int source = plainSamples(sourceFormat) ? sourceFormat & SF_FORMAT_SUBMASK : SF_FORMAT_PCM_24;
    if (type.fixedSubtype) {
        if (wanted) throw ToolError(name + ": " + describeFormat(type.major | type.fixedSubtype) +
                                    " has no sample size to choose; leave out --bits");
        const int format = type.major | type.fixedSubtype;
        if (formatOk(format, channels, sampleRate)) return format;
    } else if (stream && type.major != SF_FORMAT_FLAC) {
        return type.major | streamSubtype(type.major, wanted ? wanted : source);
    } else if (wanted) {
        if (formatOk(type.major | wanted, channels, sampleRate)) return type.major | wanted;
        throw ToolError(name + ": " + std::string(typeName(type.major)) + " cannot hold " +
                        bitsName(bits) + " samples" + (type.major == SF_FORMAT_FLAC ? " (FLAC takes --bits 16 or 24)" : ""));
    } else {
        const bool sourceIsFloat = source == SF_FORMAT_FLOAT || source == SF_FORMAT_DOUBLE;
        // The input's own sample type first, then the nearest the type holds:
        // float into FLAC becomes 24-bit. 8-bit samples are unsigned in some
        // types and signed in others (as a stream writes them): either sign
        // keeps the input's 8 bits.
        const int other8 = source == SF_FORMAT_PCM_U8 ? SF_FORMAT_PCM_S8
                           : source == SF_FORMAT_PCM_S8 ? SF_FORMAT_PCM_U8 : source;
        const std::vector<int> candidates =
            sourceIsFloat ? std::vector<int>{source, SF_FORMAT_FLOAT, SF_FORMAT_PCM_24, SF_FORMAT_VORBIS}
                          : std::vector<int>{source, other8, SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_VORBIS};
        for (int subtype : candidates)
            if (formatOk(type.major | subtype, channels, sampleRate)) return type.major | subtype;
    }
    throw ToolError(name + ": " + typeName(type.major) + " cannot hold " + std::to_string(channels) +
                    " channel(s) at " + std::to_string(sampleRate) + " Hz");
}
