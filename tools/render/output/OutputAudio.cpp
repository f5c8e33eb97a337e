#include "tools/render/output/OutputAudio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/render/LibraryMessage.h"
#include "tools/render/ToolError.h"
#include "tools/render/output/StreamHeaders.h"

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

OutputAudio::OutputAudio(const Destination& destination, int channels, int sampleRate, const OutputPlan& plan)
    : path_(destination.path == "-" ? "standard output" : "'" + destination.path + "'"),
      given_(destination.path),
      plan_(plan),
      channels_(channels),
      sampleRate_(sampleRate) {
    const int format = plan.format;
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = format;
    if (destination.kind == Destination::Kind::kFile) {
        file_.reset(new AtomicFile(destination));
        std::string failed;
        sound_ = openWithMessage([&] { return sf_open_fd(file_->descriptor(), SFM_WRITE, &info, SF_FALSE); }, failed);
        if (!sound_) throw ToolError("cannot write " + path_ + ": " + failed);
        if (plan.downgrade) sf_command(sound_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
        bytes_ = plan.headerBytes;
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
            bytes_ = header.size();
        }
        SF_VIRTUAL_IO io{StreamSink::length, StreamSink::seek, StreamSink::read, StreamSink::write, StreamSink::tell};
        std::string failed;
        sound_ = openWithMessage([&] { return sf_open_virtual(&io, SFM_WRITE, &info, sink_.get()); }, failed);
        if (!sound_) throw ToolError("cannot write " + path_ + ": " + failed);
    }
    // Integer formats clip out-of-range samples instead of wrapping them.
    sf_command(sound_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

namespace {

OutputPlan exactly(int format) {
    OutputPlan plan;
    plan.format = format;
    return plan;
}

}  // namespace

OutputAudio::OutputAudio(const Destination& destination, int channels, int sampleRate, int format)
    : OutputAudio(destination, channels, sampleRate, exactly(format)) {}

OutputAudio::~OutputAudio() {
    if (sound_) sf_close(sound_);
}

void OutputAudio::write(const float* interleaved, std::int64_t frames) {
    const std::uint64_t after = bytes_ + static_cast<std::uint64_t>(frames) * plan_.frameBytes;
    if (plan_.limit != 0 && after >= plan_.limit) {
        if (plan_.failAtLimit)
            throw ToolError(limitReachedMessage(plan_.format, channels_, plan_.limit, frames_, sampleRate_, given_));
        passed_ = true;
    }
    if (sf_writef_float(sound_, interleaved, frames) != frames) {
        const int error = sink_ && sink_->error ? sink_->error : 0;
        throw ToolError("cannot write " + path_ + ": " + (error ? std::strerror(error) : libraryMessage(sound_)));
    }
    bytes_ = after;
    frames_ += frames;
    if (file_) file_->written(bytes_);
}

void OutputAudio::finish() {
    const int status = sf_close(sound_);
    sound_ = nullptr;
    if (sink_ && sink_->error) throw ToolError("cannot write " + path_ + ": " + std::strerror(sink_->error));
    if (status != 0) throw ToolError("cannot write " + path_ + ": " + sf_error_number(status));
    if (file_) {
        // What libsndfile chose is in the file: RF64's own mark, or RIFF's.
        struct stat written;
        if (fstat(file_->descriptor(), &written) == 0) bytes_ = static_cast<std::uint64_t>(written.st_size);
        char mark[4] = {};
        rf64_ = plan_.inPlaceOfWav &&
                pread(file_->descriptor(), mark, sizeof mark, 0) == 4 && std::memcmp(mark, "RF64", 4) == 0;
        file_->finish();
    }
}
