#include "tools/render/input/InputAudio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "tools/render/LibraryMessage.h"
#include "tools/render/ToolError.h"
#include "tools/render/input/AudioView.h"
#include "tools/render/input/HeaderWalk.h"
#include "tools/render/input/InOrderInput.h"
#include "tools/render/input/OpenLength.h"
#include "tools/render/input/SeekableView.h"
#include "tools/render/input/TemporaryFile.h"

namespace {

using Kind = LengthField::Kind;

ReadAt from(const ReadAt& whole, std::uint64_t at) {
    return [whole, at](std::uint64_t offset, unsigned char* into, std::size_t count) {
        return whole(at + offset, into, count);
    };
}

std::int64_t clampedCount(std::uint64_t n) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::int64_t>::max()));
}

// A stream of a type libsndfile parses itself, kept whole in a temporary
// file and read as a file: its readers of FLAC, Ogg, MP3 and audio in
// blocks seek through their virtual I/O, to walk a header or find the
// last page or frame, which a stream cannot.
int keepWhole(InOrderInput& source, std::uint64_t& size, const std::string& shown) {
    const std::string cannot = "cannot keep " + shown + " in a temporary file in " + temporaryFolder() + ": ";
    if (source.firstHeld() != 0) throw ToolError(cannot + "its header is longer than the 1 MiB held of it");
    const int fd = temporaryFile();
    if (fd < 0) throw ToolError(cannot + std::strerror(errno));
    std::vector<unsigned char> block(64 * 1024);
    size = 0;
    for (std::size_t got; (got = source.take(size, block.data(), block.size())) > 0; size += got) {
        for (std::size_t done = 0; done < got;) {
            const ssize_t n = pwrite(fd, block.data() + done, got - done, static_cast<off_t>(size + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const int error = n < 0 ? errno : ENOSPC;
                close(fd);
                throw ToolError(cannot + std::strerror(error));
            }
            done += static_cast<std::size_t>(n);
        }
    }
    if (source.error()) {
        close(fd);
        throw ToolError("cannot read " + shown + ": " + std::strerror(source.error()));
    }
    return fd;
}

}  // namespace

InputAudio::InputAudio(const std::string& path) : shown_(path == "-" ? "standard input" : "'" + path + "'") {
    const std::string cannot = "cannot read " + shown_ + ": ";
    struct stat st;
    int& fd = input_.fd;
    if (path == "-") {
        fd = STDIN_FILENO;
        if (fstat(fd, &st) != 0) throw ToolError(cannot + std::strerror(errno));
    } else {
        if (stat(path.c_str(), &st) != 0) throw ToolError(cannot + std::strerror(errno));
        if (S_ISDIR(st.st_mode)) throw ToolError(shown_ + " is a folder, not an audio file");
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        input_.own = fd >= 0;
        if (fd < 0 || fstat(fd, &st) != 0) throw ToolError(cannot + std::strerror(errno));
    }
    source_.reset(new InOrderInput(fd));
    if (!S_ISREG(st.st_mode)) {
        open(-1, nullptr, {});
        return;
    }
    // Standard input is read from where it stands.
    const off_t here = path == "-" ? lseek(fd, 0, SEEK_CUR) : 0;
    const std::uint64_t base = here > 0 ? static_cast<std::uint64_t>(here) : 0;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    open(clampedCount(size > base ? size - base : 0), path == "-" ? nullptr : path.c_str(), readerOf(fd, base));
}

InputAudio::InputAudio(const std::string& name, const unsigned char* data, std::size_t size)
    : shown_("'" + name + "'") {
    source_.reset(new InOrderInput(data, size));
    open(clampedCount(size), nullptr, [data, size](std::uint64_t offset, unsigned char* into, std::size_t count) {
        if (offset >= size) return std::size_t{0};
        const std::size_t n = std::min<std::uint64_t>(count, size - offset);
        std::memcpy(into, data + offset, n);
        return n;
    });
}

InputAudio::~InputAudio() {
    if (file_) sf_close(file_);
}

InputAudio::Descriptor::~Descriptor() {
    if (own) close(fd);
}

void InputAudio::open(std::int64_t size, const char* path, const ReadAt& file) {
    const Layout layout = walkHeader(source_->readAt());
    if (source_->error()) throw ToolError("cannot read " + shown_ + ": " + std::strerror(source_->error()));
    if (!layout.refusal.empty()) throw ToolError("cannot read " + shown_ + ": malformed header: " + layout.refusal);
    if (layout.ours())
        openOurs(layout, size);
    else
        openTheirs(layout, size, path, file);
}

void InputAudio::openOurs(const Layout& layout, std::int64_t size) {
    LengthField field = layout.length;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0));
    const std::uint64_t holds = fileSize > field.dataStart ? fileSize - field.dataStart : 0;
    LengthKind kind = judgeLength(field, size < 0 ? -1 : clampedCount(holds));
    // A file that holds what its open length says (an empty one, say) is right as it stands.
    if (kind == LengthKind::kOpen && size >= 0 && holds == field.declared()) kind = LengthKind::kPromise;
    open_ = kind == LengthKind::kOpen;
    // sox writes W64 and CAF into a pipe through I/O of its own that says
    // it can seek: each time libsndfile goes back to fill in the header,
    // the header lands where the stream stands. The stream holds its
    // header, copies of it (their length still open), the audio, and a
    // last copy at the end, which ends the audio.
    std::string copy;
    std::uint64_t copyLength = 0;
    if (open_ && (field.kind == Kind::kW64 || field.kind == Kind::kCaf)) {
        const ReadAt readAt = source_->readAt();
        copy.resize(field.kind == Kind::kW64 ? 16 : 8);
        auto* mark = reinterpret_cast<unsigned char*>(&copy[0]);
        const std::uint64_t length = field.dataStart - layout.start;
        unsigned char here[16];
        for (int i = 0; i < kMostChunks && readAt(layout.start, mark, copy.size()) == copy.size() &&
                        readAt(field.dataStart, here, copy.size()) == copy.size() &&
                        std::memcmp(here, mark, copy.size()) == 0;
             ++i)
            field.dataStart += length;
        if (field.dataStart != layout.length.dataStart) copyLength = length;
    }
    if (open_ && size >= 0)
        openLength_ = copyLength ? "written again around the audio, as sox writes W64 and CAF into a pipe"
                                 : describeOpenField(field);
    audio_.reset(new AudioView(*source_, field, open_, copyLength ? copy : std::string(), copyLength));
    SF_VIRTUAL_IO io = AudioView::io();
    info_.format = layout.rawFormat;
    info_.channels = layout.channels;
    info_.samplerate = layout.rate;
    file_ = sf_open_virtual(&io, SFM_READ, &info_, audio_.get());
    if (!file_) throw ToolError("cannot read " + shown_ + ": " + libraryMessage(nullptr));
    info_.format = layout.format;
    const auto frameBytes = static_cast<std::uint64_t>(field.frameBytes);
    if (!open_) promised_ = clampedCount(field.declared() / frameBytes);
    if (!open_ && size >= 0) known_ = clampedCount(std::min(field.declared(), holds) / frameBytes);
}

void InputAudio::openTheirs(const Layout& layout, std::int64_t size, const char* path, const ReadAt& file) {
    const LengthField& field = layout.length;
    const bool stream = size < 0;
    ReadAt whole = file;
    if (stream) {
        std::uint64_t kept;
        kept_.fd = keepWhole(*source_, kept, shown_);
        kept_.own = true;
        size = clampedCount(kept);
        whole = readerOf(kept_.fd, 0);
    }
    // libsndfile skips an ID3 tag in a named file, but through its virtual
    // I/O counts it into the audio's end: it is given the file proper.
    const std::uint64_t tag = field.kind != Kind::kNone ? layout.start : 0;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(size);
    const std::uint64_t properSize = fileSize > tag ? fileSize - tag : 0;
    const ReadAt proper = tag ? from(whole, tag) : whole;
    seekable_.reset(new SeekableView(proper, properSize));
    SF_VIRTUAL_IO io = SeekableView::io();
    file_ = sf_open_virtual(&io, SFM_READ, &info_, seekable_.get());
    const std::string failed = file_ ? "" : libraryMessage(nullptr);
    // By name, libsndfile also tells a headerless file by its extension.
    if (!file_ && path) file_ = sf_open(path, SFM_READ, &info_);
    if (!file_) throw ToolError("cannot read " + shown_ + ": " + failed);
    if ((info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        // Without its end to guess from (SeekableView.h), decoded to the end.
        sf_close(file_);
        seekable_.reset(new SeekableView(proper, properSize, true));
        SF_VIRTUAL_IO io = SeekableView::io();
        file_ = sf_open_virtual(&io, SFM_READ, &info_, seekable_.get());
        if (!file_) throw ToolError("cannot read " + shown_ + ": " + libraryMessage(nullptr));
    }
    const std::uint64_t holds = fileSize > field.dataStart ? fileSize - field.dataStart : 0;
    const LengthKind kind = judgeLength(field, clampedCount(holds));
    open_ = kind == LengthKind::kOpen;
    if (open_ && !stream) openLength_ = describeOpenField(field);
    if (kind == LengthKind::kPromise) promised_ = framesOfField(field, info_.format, info_.channels);
    if (kind == LengthKind::kPromise && promised_ < 0) promisedBytes_ = bytesOfField(field, info_.format), heldBytes_ = holds;
    if (!stream && info_.frames >= 0 && info_.frames < SF_COUNT_MAX) known_ = info_.frames;
}

std::int64_t InputAudio::read(float* interleaved, std::int64_t frames) {
    const sf_count_t got = sf_readf_float(file_, interleaved, frames);
    framesRead_ += std::max<sf_count_t>(got, 0);
    if (got >= frames) return got;
    const std::string sofar = std::to_string(framesRead_) + " of the " + std::to_string(promised_) +
                              " frames its header promises";
    const std::string after = promised_ >= 0 ? " after " + sofar : "";
    if (audio_ && audio_->holdError())
        throw ToolError("cannot read " + shown_ + ": cannot hold the end of its audio in " + temporaryFolder() + ": " +
                        std::strerror(audio_->holdError()));
    if (source_->error()) throw ToolError("cannot read " + shown_ + after + ": " + std::strerror(source_->error()));
    // A FLAC file still being written ends within a frame, which its
    // decoder cannot take: where the length was left open, the frames
    // before the end are what there is.
    if (sf_error(file_) != SF_ERR_NO_ERROR && !open_)
        throw ToolError("cannot read " + shown_ + after + ": " + libraryMessage(file_));
    if (framesRead_ < promised_) throw ToolError(shown_ + " ends after " + sofar + ": cut short, or still being written");
    if (promisedBytes_ >= 0 && heldBytes_ < static_cast<std::uint64_t>(promisedBytes_))
        throw ToolError(shown_ + " ends after " + std::to_string(heldBytes_) + " of the " + std::to_string(promisedBytes_) +
                        " bytes of audio its header promises: cut short, or still being written");
    return got;
}
