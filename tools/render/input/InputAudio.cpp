#include "tools/render/input/InputAudio.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "tools/render/LibraryMessage.h"
#include "tools/render/ToolError.h"
#include "tools/render/input/AudioView.h"
#include "tools/render/input/HeaderWalk.h"
#include "tools/render/input/InOrderInput.h"
#include "tools/render/input/OpenLength.h"
#include "tools/render/input/TemporaryFile.h"

namespace {

using Kind = LengthField::Kind;

// libsndfile's virtual I/O over either view; writing is refused.
template <typename View>
SF_VIRTUAL_IO virtualIo() {
    return {[](void* v) { return static_cast<View*>(v)->length(); },
            [](sf_count_t offset, int whence, void* v) { return static_cast<View*>(v)->seek(offset, whence); },
            [](void* into, sf_count_t count, void* v) { return static_cast<View*>(v)->read(into, count); },
            [](const void*, sf_count_t, void*) -> sf_count_t { return 0; },
            [](void* v) { return static_cast<View*>(v)->tell(); }};
}

std::int64_t clamped(std::uint64_t n) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::int64_t>::max()));
}

// A stream of a type libsndfile parses itself, kept whole in a temporary
// file and read as a file: its readers of FLAC, Ogg, MP3 and audio in
// blocks seek, to walk a header or find the last page or frame.
int keepWhole(InOrderInput& source, std::uint64_t& size, const std::string& shown) {
    const std::string cannot = "cannot keep " + shown + " in a temporary file in " + temporaryFolder() + ": ";
    if (source.firstHeld() != 0) throw ToolError(cannot + "its header is longer than the 1 MiB held of it");
    const int fd = temporaryFile();
    std::vector<unsigned char> block(64 * 1024);
    bool kept = fd >= 0;
    size = 0;
    for (std::size_t got; kept && (got = source.take(size, block.data(), block.size())) > 0; size += got)
        kept = writeAll(fd, block.data(), got, size);
    const int error = errno;
    if (kept && !source.error()) return fd;
    if (fd >= 0) close(fd);
    if (!kept) throw ToolError(cannot + std::strerror(error));
    throw ToolError("cannot read " + shown + ": " + std::strerror(source.error()));
}

}  // namespace

// A file as libsndfile's virtual I/O reads it, seeking where it likes: how
// the types it parses itself (FLAC, Ogg, MP3, audio in blocks) reach it,
// from a named file, standard input or a kept stream: the `size` bytes of
// `fd` from `base` on. With `hideEnd`, a seek from the end fails: mpg123
// then guesses no length from the size, and an MP3 without a frame count
// is decoded to its end.
class SeekableView {
public:
    SeekableView(int fd, std::uint64_t base, std::uint64_t size, bool hideEnd = false)
        : fd_(fd), base_(base), size_(clamped(std::min(size, kMostBytes))), hideEnd_(hideEnd) {}
    sf_count_t length() const { return size_; }
    sf_count_t tell() const { return position_; }
    sf_count_t seek(sf_count_t offset, int whence) {
        if (whence == SEEK_END && hideEnd_) return -1;
        const sf_count_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position_ : size_;
        if (offset < -from || offset > size_ - from) return -1;
        return position_ = from + offset;
    }
    sf_count_t read(void* into, sf_count_t count) {
        const sf_count_t want = std::min(std::max<sf_count_t>(count, 0), size_ - position_);
        sf_count_t done = 0;
        while (done < want) {
            const ssize_t n = pread(fd_, static_cast<char*>(into) + done, static_cast<std::size_t>(want - done),
                                    static_cast<off_t>(base_ + static_cast<std::uint64_t>(position_ + done)));
            if (n == 0 || (n < 0 && errno != EINTR)) break;
            done += std::max<ssize_t>(n, 0);
        }
        position_ += done;
        return done;
    }

private:
    static constexpr std::uint64_t kMostBytes = std::numeric_limits<sf_count_t>::max() / 2;
    int fd_;
    std::uint64_t base_;
    sf_count_t size_, position_ = 0;
    bool hideEnd_;
};

InputAudio::InputAudio(const std::string& path) : shown_(path == "-" ? "standard input" : "'" + path + "'") {
    const bool named = path != "-";
    int& fd = input_.fd;
    fd = named ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : STDIN_FILENO;
    input_.own = named && fd >= 0;
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) throw ToolError("cannot read " + shown_ + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw ToolError(shown_ + " is a folder, not an audio file");
    // Standard input is read from where it stands.
    const off_t here = S_ISREG(st.st_mode) && !named ? lseek(fd, 0, SEEK_CUR) : 0;
    open(st, here > 0 ? static_cast<std::uint64_t>(here) : 0, named ? path.c_str() : nullptr);
}

InputAudio::InputAudio(const std::string& name, const unsigned char* data, std::size_t size)
    : shown_("'" + name + "'") {
    // A file of its own, read as a named one is.
    input_.fd = memfd_create("dav-render-input", MFD_CLOEXEC);
    input_.own = input_.fd >= 0;
    struct stat st;
    if (!input_.own || !writeAll(input_.fd, data, size, 0) || fstat(input_.fd, &st) != 0)
        throw ToolError("cannot read " + shown_ + ": " + std::strerror(errno));
    open(st, 0, nullptr);
}

InputAudio::~InputAudio() {
    if (file_) sf_close(file_);
}

InputAudio::Descriptor::~Descriptor() {
    if (own) close(fd);
}

void InputAudio::open(const struct stat& st, std::uint64_t base, const char* path) {
    const auto bytes = static_cast<std::uint64_t>(st.st_size);
    const std::int64_t size = S_ISREG(st.st_mode) ? clamped(bytes > base ? bytes - base : 0) : -1;
    source_.reset(new InOrderInput(input_.fd));
    const Layout layout = walkHeader(source_->readAt());
    if (source_->error()) throw ToolError("cannot read " + shown_ + ": " + std::strerror(source_->error()));
    if (!layout.refusal.empty()) throw ToolError("cannot read " + shown_ + ": malformed header: " + layout.refusal);
    if (layout.rawFormat != 0)
        openOurs(layout, size);
    else
        openTheirs(layout, size, base, path);
}

void InputAudio::openOurs(const Layout& layout, std::int64_t size) {
    LengthField field = layout.length;
    const auto fileSize = static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0));
    const std::uint64_t holds = fileSize > field.dataStart ? fileSize - field.dataStart : 0;
    // A file that holds what its open length says (an empty one, say) is right as it stands.
    open_ = judgeLength(field, size < 0 ? -1 : clamped(holds)) == LengthKind::kOpen &&
            (size < 0 || holds != field.declared());
    // sox writes W64 and CAF into a pipe through I/O of its own that says
    // it can seek, so each time libsndfile goes back to fill in the header,
    // the header lands where the stream stands: the stream holds its
    // header, copies of it, the audio, and a last copy, which ends it.
    std::string copy(field.kind == Kind::kW64 ? 16 : 8, '\0');
    auto* mark = reinterpret_cast<unsigned char*>(&copy[0]);
    const ReadAt readAt = source_->readAt();
    const bool copies = open_ && (field.kind == Kind::kW64 || field.kind == Kind::kCaf) &&
                        readAt(layout.start, mark, copy.size()) == copy.size();
    const std::uint64_t length = field.dataStart - layout.start;
    unsigned char here[16];
    for (int i = 0; copies && i < kMostChunks && readAt(field.dataStart, here, copy.size()) == copy.size() &&
                    std::memcmp(here, mark, copy.size()) == 0;
         ++i)
        field.dataStart += length;
    const std::uint64_t copyLength = field.dataStart != layout.length.dataStart ? length : 0;
    if (open_ && size >= 0)
        openLength_ = copyLength ? "written again around the audio, as sox writes W64 and CAF into a pipe"
                                 : describeOpenField(field);
    audio_.reset(new AudioView(*source_, field, open_, copyLength ? copy : "", copyLength));
    SF_VIRTUAL_IO io = virtualIo<AudioView>();
    info_.format = layout.rawFormat, info_.channels = layout.channels, info_.samplerate = layout.rate;
    std::string failed;
    file_ = openWithMessage([&] { return sf_open_virtual(&io, SFM_READ, &info_, audio_.get()); }, failed);
    if (!file_) throw ToolError("cannot read " + shown_ + ": " + failed);
    info_.format = layout.format;
    const auto frameBytes = static_cast<std::uint64_t>(field.frameBytes);
    if (!open_) promised_ = clamped(field.declared() / frameBytes);
    if (!open_ && size >= 0) known_ = clamped(std::min(field.declared(), holds) / frameBytes);
}

void InputAudio::openTheirs(const Layout& layout, std::int64_t size, std::uint64_t base, const char* path) {
    const LengthField& field = layout.length;
    const bool stream = size < 0;
    int fd = input_.fd;
    if (stream) {
        std::uint64_t kept;
        fd = kept_.fd = keepWhole(*source_, kept, shown_);
        kept_.own = true;
        size = clamped(kept);
        base = 0;
    }
    // libsndfile skips an ID3 tag itself, but through its virtual I/O
    // counts it into the audio's end: it is given the file proper.
    const std::uint64_t tag = field.kind != Kind::kNone ? layout.start : 0;
    const auto fileSize = static_cast<std::uint64_t>(size), properSize = fileSize > tag ? fileSize - tag : 0;
    seekable_.reset(new SeekableView(fd, base + tag, properSize));
    SF_VIRTUAL_IO io = virtualIo<SeekableView>();
    std::string failed, byName;
    file_ = openWithMessage([&] { return sf_open_virtual(&io, SFM_READ, &info_, seekable_.get()); }, failed);
    // By name, libsndfile also tells a headerless file by its extension.
    if (!file_ && path) file_ = openWithMessage([&] { return sf_open(path, SFM_READ, &info_); }, byName);
    if (!file_) throw ToolError("cannot read " + shown_ + ": " + failed);
    if ((info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        // Without its end to guess from (SeekableView), decoded to the end.
        sf_close(file_);
        seekable_.reset(new SeekableView(fd, base + tag, properSize, true));
        file_ = openWithMessage([&] { return sf_open_virtual(&io, SFM_READ, &info_, seekable_.get()); }, failed);
        if (!file_) throw ToolError("cannot read " + shown_ + ": " + failed);
    }
    const std::uint64_t holds = fileSize > field.dataStart ? fileSize - field.dataStart : 0;
    const LengthKind kind = judgeLength(field, clamped(holds));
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
    const std::string cannot = "cannot read " + shown_ + (promised_ >= 0 ? " after " + sofar : "") + ": ";
    if (audio_ && audio_->holdError())
        throw ToolError("cannot read " + shown_ + ": cannot hold the end of its audio in " + temporaryFolder() + ": " +
                        std::strerror(audio_->holdError()));
    if (source_->error()) throw ToolError(cannot + std::strerror(source_->error()));
    // A FLAC file still being written ends within a frame, which its
    // decoder cannot take: where the length was left open, the frames
    // before the end are what there is.
    if (sf_error(file_) != SF_ERR_NO_ERROR && !open_) throw ToolError(cannot + libraryMessage(file_));
    if (framesRead_ < promised_) throw ToolError(shown_ + " ends after " + sofar + ": cut short, or still being written");
    if (promisedBytes_ >= 0 && heldBytes_ < static_cast<std::uint64_t>(promisedBytes_))
        throw ToolError(shown_ + " ends after " + std::to_string(heldBytes_) + " of the " + std::to_string(promisedBytes_) +
                        " bytes of audio its header promises: cut short, or still being written");
    return got;
}
