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
#include "tools/render/input/Id3Tag.h"
#include "tools/render/input/OpenLength.h"
#include "tools/render/input/PatchedInput.h"
#include "tools/render/input/PromisedLength.h"
#include "tools/render/input/StreamRelay.h"

namespace {

// Reads a regular file through its descriptor, from `base` on (where
// standard input stood when it was handed over).
ReadAt readerOf(int fd, std::uint64_t base) {
    return [fd, base](std::uint64_t offset, unsigned char* into, std::size_t size) {
        std::size_t done = 0;
        constexpr auto kLast = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
        while (done < size && offset + done <= kLast - base) {
            const ssize_t n = pread(fd, into + done, size - done, static_cast<off_t>(base + offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    };
}

// MPEG audio, or anything after an ID3v2 tag: a tag or a frame's sync
// word first. libsndfile 1.2 reads MP3 from a pipe outside its buffer; a
// stream reaches it as it comes, the tag included, which it then reads
// as audio. Kept in a file, both are read as named files are.
bool taggedOrMpeg(const ReadAt& head) {
    unsigned char b[3];
    if (head(0, b, 3) != 3) return false;
    return std::memcmp(b, "ID3", 3) == 0 || (b[0] == 0xFF && (b[1] & 0xE0) == 0xE0);
}

// A type whose length field is found by walking its chunks (or FLAC's
// blocks). Where a stream's head names one and the field is not in it,
// the audio starts past the head or the chunks cannot be walked: only
// the whole stream tells which.
bool walkedType(const ReadAt& head) {
    unsigned char b[12];
    if (head(0, b, sizeof b) != sizeof b) return false;
    const auto is = [&b](std::size_t at, const char* id) { return std::memcmp(b + at, id, 4) == 0; };
    return ((is(0, "RIFF") || is(0, "RIFX") || is(0, "RF64")) && is(8, "WAVE")) || is(0, "riff") ||
           (is(0, "FORM") && (is(8, "AIFF") || is(8, "AIFC"))) || is(0, "caff") || is(0, "fLaC");
}

ReadAt from(const ReadAt& whole, std::uint64_t at) {
    return [whole, at](std::uint64_t offset, unsigned char* into, std::size_t count) {
        return whole(at + offset, into, count);
    };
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
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        input_.own = fd >= 0;
        if (fd < 0 || fstat(fd, &st) != 0) throw ToolError(cannot + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        openStream(fd);
        return;
    }
    const off_t here = path == "-" ? lseek(fd, 0, SEEK_CUR) : 0;
    const std::uint64_t base = here > 0 ? static_cast<std::uint64_t>(here) : 0;
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size) > base ? static_cast<std::uint64_t>(st.st_size) - base : 0;
    // By name where nothing is corrected: libsndfile then also tells
    // headerless files by their extension.
    openSeekable(readerOf(fd, base), size, path == "-" ? nullptr : path.c_str());
}

InputAudio::InputAudio(const std::string& name, const unsigned char* data, std::size_t size)
    : shown_("'" + name + "'") {
    openSeekable(
        [data, size](std::uint64_t offset, unsigned char* into, std::size_t count) -> std::size_t {
            if (offset >= size) return 0;
            const std::size_t n = std::min<std::uint64_t>(count, size - offset);
            std::memcpy(into, data + offset, n);
            return n;
        },
        size, nullptr);
}

InputAudio::~InputAudio() {
    if (file_) sf_close(file_);
}

InputAudio::Descriptor::~Descriptor() {
    if (own) close(fd);
}

void InputAudio::openSeekable(const ReadAt& tagged, std::uint64_t taggedSize, const char* path) {
    // An ID3v2 tag before a header: libsndfile skips it in a named file,
    // but through its virtual I/O counts it into the audio's end, so it
    // is given the file from the header on.
    const std::uint64_t tag = readLengthField(tagged).kind != LengthField::Kind::kNone ? id3TagBytes(tagged) : 0;
    const ReadAt whole = tag == 0 ? tagged : from(tagged, tag);
    const std::uint64_t wholeSize = taggedSize > tag ? taggedSize - tag : 0;
    // A header written again around the audio (OpenLength.h): the file
    // read from its last copy before the audio to the copy after it, its
    // length the audio between, which is all there is to go by.
    const HeaderCopies copies = headerCopies(readLengthField(whole), whole, wholeSize);
    const CafView view = withoutSkippedChunks(!copies.found ? whole : from(whole, copies.headerAt),
                                              copies.found ? copies.audioEnd - copies.headerAt : wholeSize);
    const ReadAt& readAt = view.readAt;
    const std::uint64_t size = view.size;
    const LengthField field = readLengthField(readAt);
    const std::uint64_t holds = size > field.dataStart ? size - field.dataStart : 0;
    LengthKind kind = judgeLength(field, static_cast<std::int64_t>(std::min<std::uint64_t>(holds, INT64_MAX)));
    HeaderPatch patch;
    std::uint64_t audioEnd = field.dataStart + std::min(field.declared(), holds);
    if (copies.found) {
        if (correctedValue(field, holds) != field.value) patch = patchOf(field, correctedValue(field, holds));
        openLength_ = "written again around the audio, as sox writes W64 and CAF into a pipe";
        open_ = true;
        kind = LengthKind::kOpen;
    } else if (kind == LengthKind::kOpen) {
        const std::uint64_t end = field.kind == LengthField::Kind::kFlac ? size : audioEndOfFile(field, readAt, size);
        const std::uint64_t audio = end > field.dataStart ? end - field.dataStart : 0;
        audioEnd = end;
        if (field.kind != LengthField::Kind::kFlac && audio == field.declared()) {
            kind = LengthKind::kPromise;  // right as it stands: an empty file, say
        } else {
            if (correctedValue(field, audio) != field.value) patch = patchOf(field, correctedValue(field, audio));
            openLength_ = describeOpenField(field);
            open_ = true;
        }
    }
    // libsndfile refuses a CAF that holds less than its data size, where it
    // reads other types short: given what is there, it fails as they do.
    if (kind == LengthKind::kPromise && field.kind == LengthField::Kind::kCaf && field.declared() > holds)
        patch = patchOf(field, correctedValue(field, holds));
    // libsndfile reads a W64's audio on to the end of the file, over any
    // chunk after it, whatever its size says: it is given the file up to
    // the audio's end.
    const std::uint64_t given = field.kind == LengthField::Kind::kW64 && !copies.found && audioEnd < size ? audioEnd : size;
    if (path && tag == 0 && patch.bytes.empty() && !open_ && !copies.found && !view.spliced && given == size) {
        file_ = sf_open(path, SFM_READ, &info_);
    } else {
        patched_.reset(new PatchedInput(readAt, given, patch));
        SF_VIRTUAL_IO io = PatchedInput::io();
        file_ = sf_open_virtual(&io, SFM_READ, &info_, patched_.get());
    }
    if (!file_) throw ToolError("cannot read " + shown_ + ": " + libraryMessage(nullptr));
    if ((info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        // Without its end to guess from (PatchedInput.h), decoded to the end.
        sf_close(file_);
        patched_.reset(new PatchedInput(readAt, size, {}, true));
        SF_VIRTUAL_IO io = PatchedInput::io();
        file_ = sf_open_virtual(&io, SFM_READ, &info_, patched_.get());
        if (!file_) throw ToolError("cannot read " + shown_ + ": " + libraryMessage(nullptr));
    }
    lengthKnown_ = info_.frames >= 0 && info_.frames < SF_COUNT_MAX;
    if (kind == LengthKind::kPromise) promised_ = framesOfField(field, info_.format, info_.channels);
    if (kind == LengthKind::kPromise && promised_ < 0) promisedBytes_ = bytesOfField(field, info_.format), heldBytes_ = holds;
}

void InputAudio::openStream(int fd) {
    lengthKnown_ = false;
    relay_.reset(new StreamRelay(fd));
    const ReadAt head = relay_->head();
    const LengthField field = readLengthField(head);
    const bool unwalked = field.kind == LengthField::Kind::kNone && walkedType(head);
    if (!pipeReadable(field) || taggedOrMpeg(head) || repeatsItsHeader(field, head) || unwalked) {
        std::uint64_t size;
        const int kept = relay_->keep(size, shown_);
        openSeekable(readerOf(kept, 0), size, nullptr);
        openLength_.clear();  // a stream's end is where its audio ends: nothing to say
        return;
    }
    const LengthKind kind = judgeLength(field, -1);
    HeaderPatch patch;
    if (kind == LengthKind::kOpen) {
        const std::uint64_t value = streamValue(field);
        if (value != field.value) patch = patchOf(field, value);
        open_ = true;
    }
    relay_->start(patch, kind == LengthKind::kOpen ? &field : nullptr);
    file_ = sf_open_fd(relay_->descriptor(), SFM_READ, &info_, SF_FALSE);
    if (!file_) throw ToolError("cannot read " + shown_ + ": " + libraryMessage(nullptr));
    if (kind == LengthKind::kPromise) promised_ = framesOfField(field, info_.format, info_.channels);
}

std::int64_t InputAudio::read(float* interleaved, std::int64_t frames) {
    const sf_count_t got = sf_readf_float(file_, interleaved, frames);
    framesRead_ += std::max<sf_count_t>(got, 0);
    if (got >= frames) return got;
    const std::string sofar = std::to_string(framesRead_) + " of the " + std::to_string(promised_) +
                              " frames its header promises";
    if (relay_ && relay_->error())
        throw ToolError("cannot read " + shown_ + (promised_ >= 0 ? " after " + sofar : "") + ": " +
                        std::strerror(relay_->error()));
    // A FLAC file still being written ends within a frame, which its
    // decoder cannot take: where the length was left open, the frames
    // before the end are what there is.
    const bool endOfOpen = open_ && patched_ && patched_->readToTheEnd();
    if (sf_error(file_) != SF_ERR_NO_ERROR && !endOfOpen)
        throw ToolError("cannot read " + shown_ + (promised_ >= 0 ? " after " + sofar : "") + ": " +
                        libraryMessage(file_));
    if (framesRead_ < promised_) throw ToolError(shown_ + " ends after " + sofar + ": cut short, or still being written");
    if (promisedBytes_ >= 0 && heldBytes_ < static_cast<std::uint64_t>(promisedBytes_))
        throw ToolError(shown_ + " ends after " + std::to_string(heldBytes_) + " of the " + std::to_string(promisedBytes_) +
                        " bytes of audio its header promises: cut short, or still being written");
    return got;
}
