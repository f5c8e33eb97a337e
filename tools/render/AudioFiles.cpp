/*
 * Reads sound files as interleaved floats through libsndfile and writes them by way of a temporary
 * file that takes the destination's name on commit. The container of an output comes from its
 * path's extension, its sample type from the input's format where the container takes it. All
 * writes have to come before commit(), which closes the sound handle first and only then renames
 * the file. An OutputAudio destroyed without a commit leaves the destination as it was.
 */
#include "tools/render/AudioFiles.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "tools/render/ToolError.h"

InputAudio::InputAudio(const std::string& path) : path_(path) {
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    // There is no handle to ask after a failed open, so the null argument fetches the message of
    // that open.
    if (!file_) throw ToolError("cannot read '" + path + "': " + sf_strerror(nullptr));
}

InputAudio::~InputAudio() {
    if (file_) sf_close(file_);
}

std::int64_t InputAudio::read(float* interleaved, std::int64_t frames) {
    const sf_count_t got = sf_readf_float(file_, interleaved, frames);
    // A short count alone is the normal end of the input; it is a failure only when libsndfile has
    // also set an error.
    if (got < frames && sf_error(file_) != SF_ERR_NO_ERROR)
        throw ToolError("cannot read '" + path_ + "': " + sf_strerror(file_));
    return got;
}

namespace {

// Returns 0 for a path without a known extension, which formatFor() turns into an error.
int majorFormatOf(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder: in "mixes.v2/take" the dot is at 5 and the
    // slash at 8, so there is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::pair<const char*, int> kTypes[] = {
        {"wav", SF_FORMAT_WAV},   {"wave", SF_FORMAT_WAV},  {"flac", SF_FORMAT_FLAC},
        {"aiff", SF_FORMAT_AIFF}, {"aif", SF_FORMAT_AIFF},  {"aifc", SF_FORMAT_AIFF},
        {"ogg", SF_FORMAT_OGG},   {"oga", SF_FORMAT_OGG},   {"opus", SF_FORMAT_OGG},
        {"au", SF_FORMAT_AU},     {"snd", SF_FORMAT_AU},    {"caf", SF_FORMAT_CAF},
        {"w64", SF_FORMAT_W64},   {"rf64", SF_FORMAT_RF64}, {"raw", SF_FORMAT_RAW},
    };
    for (const auto& type : kTypes)
        if (ext == type.first) return type.second;
    return 0;
}

}  // namespace

int OutputAudio::formatFor(const std::string& path, int channels, int sampleRate,
                           int sourceFormat) {
    const int major = majorFormatOf(path);
    if (!major)
        throw ToolError("cannot tell the output format from '" + path +
                        "': use .wav, .flac, .aiff, .ogg, .opus, .au, .caf, .w64 or .rf64");
    const bool opus = path.size() >= 5 && path.compare(path.size() - 5, 5, ".opus") == 0;
    // The mask drops the container and byte-order bits, leaving the sample type to be joined to
    // another container.
    const int source = sourceFormat & SF_FORMAT_SUBMASK;
    const bool sourceIsFloat = source == SF_FORMAT_FLOAT || source == SF_FORMAT_DOUBLE;
    // The input's own sample type first, then the nearest the type can hold.
    const std::vector<int> candidates =
        opus            ? std::vector<int>{SF_FORMAT_OPUS}
        : sourceIsFloat ? std::vector<int>{source, SF_FORMAT_FLOAT, SF_FORMAT_PCM_24, SF_FORMAT_VORBIS}
                        : std::vector<int>{source, SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_VORBIS};
    // The first sample type the container accepts wins. A float input going to .flac fails on
    // float and settles on 24-bit.
    for (int subtype : candidates) {
        SF_INFO info{};
        info.channels = channels;
        info.samplerate = sampleRate;
        info.format = major | subtype;
        if (sf_format_check(&info)) return info.format;
    }
    throw ToolError("'" + path + "' cannot hold " + std::to_string(channels) +
                    " channel(s) at " + std::to_string(sampleRate) + " Hz");
}

OutputAudio::OutputAudio(const std::string& path, int channels, int sampleRate, int sourceFormat)
    : path_(path), file_(path) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = formatFor(path, channels, sampleRate, sourceFormat);
    // SF_FALSE leaves the descriptor with file_, so closing the sound file does not close it under
    // AtomicFile.
    sound_ = sf_open_fd(file_.descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (!sound_) throw ToolError("cannot write '" + path + "': " + sf_strerror(nullptr));
    // Integer formats clip out-of-range samples instead of wrapping them.
    sf_command(sound_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

OutputAudio::~OutputAudio() {
    if (sound_) sf_close(sound_);
}

void OutputAudio::write(const float* interleaved, std::int64_t frames) {
    if (sf_writef_float(sound_, interleaved, frames) != frames)
        throw ToolError("cannot write '" + path_ + "': " + sf_strerror(sound_));
}

void OutputAudio::commit() {
    // Closing can still write data and the final header, so its status decides whether the rename
    // may happen. The pointer is cleared before the throw to keep the destructor from closing the
    // handle twice.
    const int status = sf_close(sound_);
    sound_ = nullptr;
    if (status != 0) throw ToolError("cannot write '" + path_ + "': " + sf_error_number(status));
    file_.commit();
}
