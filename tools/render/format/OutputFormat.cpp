#include "tools/render/format/OutputFormat.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "tools/render/LowerCase.h"
#include "tools/render/PathNames.h"
#include "tools/render/ToolError.h"
#include "tools/render/output/StreamHeaders.h"

std::string libraryMessage(SNDFILE* file) {
    std::string message = sf_strerror(file);
    while (!message.empty() && (message.back() == '.' || message.back() == '\n')) message.pop_back();
    const std::string system = "System error : ";
    if (message.compare(0, system.size(), system) == 0) message.erase(0, system.size());
    return message;
}

namespace {

struct NamedType {
    const char* name;
    FileType type;
};

const NamedType kTypes[] = {
    {"wav", {SF_FORMAT_WAV, 0}},   {"flac", {SF_FORMAT_FLAC, 0}},
    {"aiff", {SF_FORMAT_AIFF, 0}}, {"au", {SF_FORMAT_AU, 0}},
    {"caf", {SF_FORMAT_CAF, 0}},   {"w64", {SF_FORMAT_W64, 0}},
    {"rf64", {SF_FORMAT_RF64, 0}}, {"ogg", {SF_FORMAT_OGG, SF_FORMAT_VORBIS}},
    {"opus", {SF_FORMAT_OGG, SF_FORMAT_OPUS}},
};
const NamedType kAliases[] = {
    {"wave", {SF_FORMAT_WAV, 0}}, {"aif", {SF_FORMAT_AIFF, 0}}, {"aifc", {SF_FORMAT_AIFF, 0}},
    {"oga", {SF_FORMAT_OGG, SF_FORMAT_VORBIS}}, {"snd", {SF_FORMAT_AU, 0}},
};

}  // namespace

bool fileTypeNamed(const std::string& name, FileType& type) {
    const std::string wanted = lowered(name);
    for (const auto& t : kTypes)
        if (wanted == t.name) return type = t.type, true;
    for (const auto& t : kAliases)
        if (wanted == t.name) return type = t.type, true;
    return false;
}

bool fileTypeOfPath(const std::string& path, FileType& type) {
    const std::string base = baseNameOf(path);
    const std::size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    return fileTypeNamed(base.substr(dot + 1), type);
}

const char* const* fileTypeNames() {
    static const char* const names[] = {"wav", "flac", "aiff", "au", "caf", "w64", "rf64", "ogg", "opus", nullptr};
    return names;
}

bool streamable(const FileType& type) {
    return type.major == SF_FORMAT_WAV || type.major == SF_FORMAT_AU || type.major == SF_FORMAT_FLAC;
}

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

const char* typeName(int major) {
    switch (major) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX: return "WAV";
    case SF_FORMAT_FLAC: return "FLAC";
    case SF_FORMAT_AIFF: return "AIFF";
    case SF_FORMAT_AU: return "AU";
    case SF_FORMAT_CAF: return "CAF";
    case SF_FORMAT_W64: return "W64";
    case SF_FORMAT_RF64: return "RF64";
    case SF_FORMAT_OGG: return "OGG";
    case SF_FORMAT_RAW: return "raw";
    case SF_FORMAT_MPEG: return "MPEG";
    default: return "audio";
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

int integerBitsOf(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    case SF_FORMAT_PCM_32: return 32;
    default: return 0;
    }
}

bool holdsFloat(int format) {
    const int subtype = format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

bool plainSamples(int format) {
    const int subtype = format & SF_FORMAT_SUBMASK;
    return integerBitsOf(format) > 0 || holdsFloat(format) || subtype == SF_FORMAT_ULAW || subtype == SF_FORMAT_ALAW;
}

std::string describeFormat(int format) {
    std::string text = typeName(format & SF_FORMAT_TYPEMASK);
    const int bits = integerBitsOf(format);
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT: return text + " float";
    case SF_FORMAT_DOUBLE: return text + " double";
    case SF_FORMAT_VORBIS: return text + " Vorbis";
    case SF_FORMAT_OPUS: return text + " Opus";
    case SF_FORMAT_ULAW: return text + " u-law";
    case SF_FORMAT_ALAW: return text + " A-law";
    case SF_FORMAT_MPEG_LAYER_I: return "MPEG Layer I";
    case SF_FORMAT_MPEG_LAYER_II: return "MPEG Layer II";
    case SF_FORMAT_MPEG_LAYER_III: return "MP3";
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM: return text + " ADPCM";
    case SF_FORMAT_ALAC_16:
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24:
    case SF_FORMAT_ALAC_32: return text + " ALAC";
    default: return bits ? text + " " + std::to_string(bits) + "-bit" : text + " (encoded)";
    }
}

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

// A stream for libsndfile that cannot seek: a seek elsewhere than the end
// (libsndfile's FLAC writer going back to fill in the length) detaches it,
// and what is written until it comes back to the end is dropped instead of
// being appended to the stream as garbage.
struct OutputAudio::StreamSink {
    int fd = -1;
    bool ownFd = false;
    sf_count_t position = 0, detachedAt = 0;
    bool detached = false;
    int error = 0;

    bool put(const void* data, std::size_t size) {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = ::write(fd, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return error = errno, false;
            p += n, size -= static_cast<std::size_t>(n), position += n;
        }
        return true;
    }
    static sf_count_t length(void* user) { return tell(user); }
    static sf_count_t seek(sf_count_t offset, int whence, void* user) {
        auto* s = static_cast<StreamSink*>(user);
        const sf_count_t here = s->detached ? s->detachedAt : s->position;
        const sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? here + offset : s->position + offset;
        s->detached = to != s->position;
        s->detachedAt = to;
        return to;
    }
    static sf_count_t read(void*, sf_count_t, void*) { return 0; }
    static sf_count_t write(const void* data, sf_count_t size, void* user) {
        auto* s = static_cast<StreamSink*>(user);
        if (s->detached) return s->detachedAt += size, size;
        return s->put(data, static_cast<std::size_t>(size)) ? size : 0;
    }
    static sf_count_t tell(void* user) {
        auto* s = static_cast<StreamSink*>(user);
        return s->detached ? s->detachedAt : s->position;
    }
    ~StreamSink() {
        if (ownFd && fd >= 0) close(fd);
    }
};

OutputAudio::OutputAudio(const Destination& destination, int channels, int sampleRate, int format)
    : path_(destination.path == "-" ? "standard output" : "'" + destination.path + "'") {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = format;
    if (destination.kind == Destination::Kind::kFile) {
        file_.reset(new AtomicFile(destination));
        sound_ = sf_open_fd(file_->descriptor(), SFM_WRITE, &info, SF_FALSE);
        if (!sound_) throw ToolError("cannot write " + path_ + ": " + libraryMessage(nullptr));
    } else {
        const int major = format & SF_FORMAT_TYPEMASK, subtype = format & SF_FORMAT_SUBMASK;
        // WAV and AU: our own header, then the bare samples, exactly as
        // libsndfile would have put them into the file.
        std::string header;
        try {
            if (major != SF_FORMAT_FLAC)
                header = major == SF_FORMAT_WAV ? wavStreamHeader(channels, sampleRate, subtype)
                                                : auStreamHeader(channels, sampleRate, subtype);
        } catch (const ToolError& e) {
            throw ToolError("cannot write " + path_ + ": " + e.what());
        }
        sink_.reset(new StreamSink);
        if (destination.kind == Destination::Kind::kStdout) {
            sink_->fd = STDOUT_FILENO;
        } else {
            sink_->fd = open(destination.target.c_str(), O_WRONLY | O_CLOEXEC);
            if (sink_->fd < 0) throw ToolError("cannot write " + path_ + ": " + std::strerror(errno));
            sink_->ownFd = true;
        }
        if (major != SF_FORMAT_FLAC) {
            if (!sink_->put(header.data(), header.size()))
                throw ToolError("cannot write " + path_ + ": " + std::strerror(sink_->error));
            info.format = streamRawFormat(major, subtype);
        }
        SF_VIRTUAL_IO io{StreamSink::length, StreamSink::seek, StreamSink::read, StreamSink::write, StreamSink::tell};
        sound_ = sf_open_virtual(&io, SFM_WRITE, &info, sink_.get());
        if (!sound_) throw ToolError("cannot write " + path_ + ": " + libraryMessage(nullptr));
    }
    // Integer formats clip out-of-range samples instead of wrapping them.
    sf_command(sound_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

OutputAudio::~OutputAudio() {
    if (sound_) sf_close(sound_);
}

void OutputAudio::write(const float* interleaved, std::int64_t frames) {
    if (sf_writef_float(sound_, interleaved, frames) != frames) {
        const int error = sink_ && sink_->error ? sink_->error : 0;
        throw ToolError("cannot write " + path_ + ": " + (error ? std::strerror(error) : libraryMessage(sound_)));
    }
}

void OutputAudio::finish() {
    const int status = sf_close(sound_);
    sound_ = nullptr;
    if (sink_ && sink_->error) throw ToolError("cannot write " + path_ + ": " + std::strerror(sink_->error));
    if (status != 0) throw ToolError("cannot write " + path_ + ": " + sf_error_number(status));
    if (file_) file_->finish();
}
