// dav-render's reading of a file and the stream header it would write for
// it, with the file held in memory: InputAudio reads it as a named file
// (our header walk, or libsndfile's own parsing of the types it keeps),
// reads it to the end as the render loop does, and the WAV and AU
// stream headers are made for what it holds. Under ASan and UBSan nothing
// may crash or report; a reading stops only at the end or with a
// ToolError; a header is made or refused with a ToolError, and one that is
// made reads back through libsndfile as the same channels and rate with
// its length left open. libsndfile itself carries no instrumentation here.
#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/render/ToolError.h"
#include "tools/render/format/FileTypes.h"
#include "tools/render/format/OutputFormat.h"
#include "tools/render/format/SoundFormat.h"
#include "tools/render/input/InputAudio.h"
#include "tools/render/output/StreamHeaders.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// A few frames' worth of buffer, and no more than the render loop would
// read of a file this small decoded into many frames.
constexpr std::int64_t kBlock = 256;
constexpr std::int64_t kMostFrames = std::int64_t{1} << 20;

void readToTheEnd(InputAudio& input) {
    std::vector<float> block(static_cast<std::size_t>(kBlock * input.channels()));
    std::int64_t total = 0;
    try {
        for (std::int64_t got; total < kMostFrames && (got = input.read(block.data(), kBlock)) > 0;) {
            check(got <= kBlock);
            total += got;
        }
    } catch (const ToolError&) {
        return;
    }
    if (total < kMostFrames) check(input.promisedFrames() < 0 || total >= input.promisedFrames());
}

// The header a stream of `type` would start with, as OutputAudio makes it,
// read back with a frame of silence after it.
void streamHeaderFor(const char* type, const InputAudio& input) {
    FileType fileType;
    check(fileTypeNamed(type, fileType));
    const int channels = input.channels(), rate = input.sampleRate();
    std::string header;
    int format;
    try {
        format = outputFormat(fileType, SampleBits::kInput, input.format(), channels, rate, true, "-");
        header = fileType.major == SF_FORMAT_WAV ? wavStreamHeader(channels, rate, format & SF_FORMAT_SUBMASK)
                                                 : auStreamHeader(channels, rate, format & SF_FORMAT_SUBMASK);
    } catch (const ToolError&) {
        return;
    }
    const int width = integerBitsOf(format) ? integerBitsOf(format) / 8 : (format & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE ? 8 : 4;
    const std::string stream = header + std::string(static_cast<std::size_t>(width * channels), '\0');
    try {
        InputAudio back("stream", reinterpret_cast<const unsigned char*>(stream.data()), stream.size());
        check(back.channels() == channels && back.sampleRate() == rate);
        check(back.promisedFrames() == -1);
        std::vector<float> frame(static_cast<std::size_t>(2 * channels));
        check(back.read(frame.data(), 2) == 1);
    } catch (const ToolError&) {
        check(false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        InputAudio input("fuzz", data, size);
        // As renderJob: a file without channels or a rate goes no further.
        if (input.channels() < 1 || input.sampleRate() < 1) return 0;
        check(input.promisedFrames() >= -1);
        streamHeaderFor("wav", input);
        streamHeaderFor("au", input);
        readToTheEnd(input);
    } catch (const ToolError&) {
    }
    return 0;
}
