#include "tools/render/format/OutputFormat.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "tools/render/LibraryMessage.h"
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

namespace {

// A file that keeps nothing but its length: what libsndfile writes of a
// format beside its audio, header and closing chunks, counted by writing
// one without audio.
struct CountedFile {
    sf_count_t position = 0, length = 0;
    static sf_count_t size(void* user) { return static_cast<CountedFile*>(user)->length; }
    static sf_count_t seek(sf_count_t offset, int whence, void* user) {
        auto* f = static_cast<CountedFile*>(user);
        f->position = whence == SEEK_SET ? offset : whence == SEEK_CUR ? f->position + offset : f->length + offset;
        return f->position;
    }
    static sf_count_t read(void*, sf_count_t, void*) { return 0; }
    static sf_count_t write(const void*, sf_count_t size, void* user) {
        auto* f = static_cast<CountedFile*>(user);
        f->position += size;
        f->length = std::max(f->length, f->position);
        return size;
    }
    static sf_count_t tell(void* user) { return static_cast<CountedFile*>(user)->position; }
};

// A file of `format` with no audio, written into a counted sink: its
// length, or -1 where libsndfile cannot open that format for writing.
sf_count_t emptyFileBytes(int format, int channels, int sampleRate, std::string& failed) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = format;
    CountedFile counted;
    SF_VIRTUAL_IO io{CountedFile::size, CountedFile::seek, CountedFile::read, CountedFile::write, CountedFile::tell};
    SNDFILE* file = openWithMessage([&] { return sf_open_virtual(&io, SFM_WRITE, &info, &counted); }, failed);
    if (!file) return -1;
    sf_close(file);
    return counted.length;
}

}  // namespace

void checkOpens(int format, int channels, int sampleRate, const std::string& path) {
    std::string failed;
    if (emptyFileBytes(format, channels, sampleRate, failed) < 0)
        throw ToolError("cannot write " + (path == "-" ? std::string("standard output") : "'" + path + "'") + ": " +
                        failed);
}

namespace {

std::uint64_t bytesBesideTheAudio(int format, int channels, int sampleRate) {
    std::string failed;
    const sf_count_t bytes = emptyFileBytes(format, channels, sampleRate, failed);
    return bytes < 0 ? 0 : static_cast<std::uint64_t>(bytes);  // the output's own opening fails, and says why
}

// A file of `frames` frames, its audio padded to an even length as RIFF's
// chunks are; the largest length where it would not fit in 64 bits.
std::uint64_t fileBytes(const OutputPlan& plan, std::int64_t frames) {
    const auto most = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t n = static_cast<std::uint64_t>(frames);
    if (plan.frameBytes != 0 && n > (most - plan.headerBytes - 1) / plan.frameBytes) return most;
    const std::uint64_t audio = n * plan.frameBytes;
    return plan.headerBytes + audio + audio % 2;
}

bool thirtyTwoBitSizes(int format) {
    const int major = format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_WAV || major == SF_FORMAT_AIFF;
}

std::string shown(const std::string& path) { return path == "-" ? "standard output" : "'" + path + "'"; }

// The types whose sizes count past the end, as names the output may take:
// FLAC where it holds the samples (16 and 24 bits).
std::string typesThatHoldIt(int format, int channels, int sampleRate) {
    const bool flac = formatOk(SF_FORMAT_FLAC | (format & SF_FORMAT_SUBMASK), channels, sampleRate);
    return flac ? "name it .rf64, .w64, .caf or .flac, which hold it" : "name it .rf64, .w64 or .caf, which hold it";
}

std::string endOf(int format, std::uint64_t limit) {
    return std::string(typeName(format & SF_FORMAT_TYPEMASK)) + " counts its sizes in 32 bits, so a file of it ends before " +
           std::to_string(limit) + " bytes";
}

std::string secondsOf(std::int64_t frames, int sampleRate) {
    char text[48];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(frames) / sampleRate);
    return text;
}

}  // namespace

OutputPlan planOutput(int format, int channels, int sampleRate, std::int64_t frames, bool stream,
                      std::uint64_t limit, const std::string& path) {
    OutputPlan plan;
    plan.asked = plan.format = format;
    plan.frameBytes = static_cast<std::uint64_t>(sampleBytes(format)) * static_cast<std::uint64_t>(channels);
    if (!thirtyTwoBitSizes(format) || plan.frameBytes == 0) return plan;
    plan.limit = limit;
    if (stream) {
        // The stream's own header (StreamHeaders.h) is counted where it is written.
        return plan;
    }
    plan.failAtLimit = true;
    plan.headerBytes = bytesBesideTheAudio(format, channels, sampleRate);
    const bool fits = frames >= 0 && fileBytes(plan, frames) < limit;
    if (fits) return plan;
    const int rf64 = SF_FORMAT_RF64 | (format & SF_FORMAT_SUBMASK);
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && formatOk(rf64, channels, sampleRate)) {
        // A length known to pass the end never ends under it: an RF64 from
        // the start. One not known is left to libsndfile, which writes the
        // WAV's header in its place if the file ends small.
        plan.format = rf64;
        plan.inPlaceOfWav = true;
        plan.downgrade = frames < 0;
        plan.limit = 0;
        plan.failAtLimit = false;
        plan.headerBytes = bytesBesideTheAudio(rf64, channels, sampleRate);
        return plan;
    }
    if (frames >= 0)
        throw ToolError("cannot write " + shown(path) + ": " + endOf(format, limit) + ", and these " +
                        secondsOf(frames, sampleRate) + " of " + describeFormat(format) + " would take " +
                        std::to_string(fileBytes(plan, frames)) + " bytes; " + typesThatHoldIt(format, channels, sampleRate));
    return plan;
}

std::string limitReachedMessage(int format, int channels, std::uint64_t limit, std::int64_t frames, int sampleRate,
                                const std::string& path) {
    return "cannot write " + shown(path) + ": " + endOf(format, limit) + ", which the audio reached after " +
           secondsOf(frames, sampleRate) + " (frame " + std::to_string(frames) + "); " +
           typesThatHoldIt(format, channels, sampleRate);
}

std::string rf64Note(const std::string& path, std::uint64_t bytes, std::uint64_t limit) {
    return shown(path) + " is an RF64, the WAV with 64-bit sizes: its " + std::to_string(bytes) +
           " bytes are more than a WAV's 32-bit sizes count (they end at " + std::to_string(limit) +
           "); sox, ffmpeg and libsndfile read it whole";
}

std::string streamLimitWarning(const std::string& path, std::uint64_t limit) {
    return shown(path) + ": the WAV stream passed " + std::to_string(limit) +
           " bytes, where a WAV's 32-bit sizes end, and sox and libsndfile stop reading it there (ffmpeg reads on); "
           "-t au makes a stream they read whole, and a file named .wav this long becomes an RF64";
}
