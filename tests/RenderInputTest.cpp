// dav-render's reading of what it is given: an input holding fewer frames
// than its header promises fails instead of rendering as a shorter whole,
// lengths left open still render, and a stream header refuses what its
// fields cannot hold.
#include <climits>
#include <cstdint>
#include <stdexcept>

#include "RenderToolFixture.h"
#include "tools/render/ToolError.h"
#include "tools/render/input/InputAudio.h"
#include "tools/render/input/PromisedLength.h"
#include "tools/render/output/StreamHeaders.h"

namespace {

// Damages small sound files in known ways and checks what comes back, at two levels. The
// RenderInput tests write a file through the fixture, cut it or overwrite its length field, run
// the tool on it, and judge exit status, error text, files left behind and frames rendered. The
// StreamHeaderBounds and PromisedLength tests call the header writer and the header reader
// directly on values and bytes made in memory. Tables of cases drive much of this, with
// SCOPED_TRACE or the case name telling which row failed.
constexpr int kFrames = 4800;

class RenderInput : public RenderTool {
protected:
    // FLAC's STREAMINFO total, 36 bits from the low nibble of byte 21.
    void setFlacTotal(const std::string& name, std::uint64_t total) {
        // The whole file is read, changed in memory and written back, so its size stays the same
        // and only the promise changes.
        std::string data = slurp(at(name));
        // The high nibble of this byte belongs to another STREAMINFO field and is kept; only bits
        // 32 to 35 of the total go into the low one.
        data[21] = static_cast<char>((data[21] & 0xF0) | (total >> 32 & 0x0F));
        data.replace(22, 4, bytesOf(total, 4, true));
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test runs the tool on it.
        std::ofstream(at(name), std::ios::binary) << data;
    }
    // Divides the count of interleaved samples by the channels, so 7600 samples in stereo are 3800
    // frames. A caller with other than two channels must say so.
    std::size_t framesOf(const std::string& name, int channels = 2) {
        return readSound(name).size() / static_cast<std::size_t>(channels);
    }
};

struct ShortCase {
    const char* name;
    int format;
    // How the file is made short: kCut removes whole frames from the end, kFlacPromise raises the
    // total in the header of a complete short file, and kCutMidFrame halves the file wherever that
    // falls.
    enum { kCut, kFlacPromise, kCutMidFrame } how;
    // Only a part of the error text. Where halving the file leaves no frame count known
    // beforehand, the part chosen leaves that number out.
    const char* message;
};

// A copy still in progress, or a header promising more than follows: the
// file fails with its counts, and nothing is written.
TEST_F(RenderInput, AnInputShorterThanItsHeaderFailsWithItsCounts) {
    const ShortCase cases[] = {
        {"cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, ShortCase::kCut, "ends after 119 of the 4800 frames"},
        {"cut.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, ShortCase::kCut, "ends after 119 of the 4800 frames"},
        {"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, ShortCase::kCut, "ends after 119 of the 4800 frames"},
        {"cut.au", SF_FORMAT_AU | SF_FORMAT_FLOAT, ShortCase::kCut, "ends after 119 of the 4800 frames"},
        {"promise.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ShortCase::kFlacPromise, "ends after 119 of the 4800 frames"},
        {"cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ShortCase::kCutMidFrame, "of the 4800 frames its header promises"},
        // Blocks whose bytes do not count frames: libsndfile pads the last one it reads short.
        {"cut-ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, ShortCase::kCutMidFrame, "bytes of audio its header promises"},
        {"cut-ms.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, ShortCase::kCutMidFrame, "bytes of audio its header promises"},
        {"cut-ima.w64", SF_FORMAT_W64 | SF_FORMAT_IMA_ADPCM, ShortCase::kCutMidFrame, "bytes of audio its header promises"},
    };
    const std::vector<float> music = interleave(musicLike(kFrames));
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        if (c.how == ShortCase::kFlacPromise) {
            // 119 stereo frames are 238 samples. The file is complete as written, and only the
            // total set next makes it short of 4800.
            writeSound(name, std::vector<float>(music.begin(), music.begin() + 2 * 119), 2, c.format);
            setFlacTotal(name, kFrames);
        } else {
            writeSound(name, music, 2, c.format);
            const int subtype = c.format & SF_FORMAT_SUBMASK;
            // Stereo frame sizes: 2 x 2 bytes for 16-bit, 2 x 3 for 24-bit, 2 x 4 for float. The
            // ADPCM rows also get 8 here, but kCutMidFrame does not use it.
            const int bytesPerFrame = subtype == SF_FORMAT_PCM_16 ? 4 : subtype == SF_FORMAT_PCM_24 ? 6 : 8;
            // For 16-bit stereo this removes 4681 x 4 = 18724 bytes and leaves 119 frames. It
            // counts on the audio being the last thing in the file, since trailing bytes would be
            // cut in its place.
            cutTo(name, c.how == ShortCase::kCut ? sizeOf(name) - (kFrames - 119) * bytesPerFrame : sizeOf(name) / 2);
        }
        const Result r = run("-q " + q(name) + " " + q("out.wav"));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(q(name)), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // With the input as the only file, neither out.wav nor a partial output under another name
        // was left by the failed run.
        EXPECT_EQ(files(), std::set<std::string>{name});
        // Through a pipe, where the size cannot hold the promise, the same.
        const Result piped = sh("cat " + q(name) + " | " + tool() + " -q - " + q("out.wav"));
        EXPECT_EQ(piped.status, 1) << piped.err;
        EXPECT_NE(piped.err.find(c.message), std::string::npos) << piped.err;
        EXPECT_EQ(files(), std::set<std::string>{name});
        // Clears the directory for the next row, whose checks expect its own input to be the only
        // file there.
        for (const std::string& left : files()) std::remove(at(left).c_str());
    }
}

// Says which length field to overwrite. The skip counts from the first byte of the marker, so it
// includes the marker itself: 4 reaches the size right after a chunk's id, while in a W64 file 16
// passes a whole GUID. The width is the field's size in bytes.
struct OpenCase {
    const char* name;
    int format;
    const char* marker;
    std::size_t skip;
    int width;
    bool bigEndian;
    std::uint64_t value;
};

// Lengths left open, as a stream's header has them, promise nothing: the
// file renders every frame it holds, libsndfile's stop at a length of 0
// included, and says, even with -q, that it was read to its end.
TEST_F(RenderInput, OpenLengthsAndStandardInputStillRender) {
    const OpenCase cases[] = {
        {"ones.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "data", 4, 4, false, 0xFFFFFFFF},
        {"zero.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "data", 4, 4, false, 0},
        {"zero.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, "ds64", 16, 8, false, 0},
        {"ones.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "SSND", 4, 4, true, 0xFFFFFFFF},
        {"zero.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "SSND", 4, 4, true, 0},
        {"ones.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, ".snd", 8, 4, true, 0xFFFFFFFF},
        {"zero.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, ".snd", 8, 4, true, 0},
        // Lengths that count the chunk's own fields and no audio.
        {"eight.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "SSND", 4, 4, true, 8},
        {"four.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, "data", 4, 8, true, 4},
        {"header.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, "data", 16, 8, false, 24},
    };
    const std::vector<float> music = interleave(musicLike(kFrames));
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeSound(c.name, music, 2, c.format);
        patch(c.name, c.marker, c.skip, c.value, c.width, c.bigEndian);
        // Drops 1000 frames of 4 bytes after the header is patched, so 3800 remain. A reader that
        // took 4800 from anywhere else in the file would be found out by the frame count.
        cutTo(c.name, sizeOf(c.name) - 1000 * 4);
        const Result r = run("-q " + q(c.name) + " " + q("out.wav"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(framesOf("out.wav"), std::size_t{kFrames - 1000});
        EXPECT_NE(r.err.find("dav-render: note: " + q(c.name) + ": its header leaves the length open"),
                  std::string::npos) << r.err;
        EXPECT_NE(r.err.find("a file still being written renders only what was there"), std::string::npos);
    }
    // This file is not cut, because a FLAC stream cut by bytes could end inside a frame. A total
    // of 0 means unknown in FLAC, so all 4800 frames are expected.
    writeSound("total0.flac", music, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    setFlacTotal("total0.flac", 0);
    EXPECT_EQ(run("-q " + q("total0.flac") + " " + q("out.wav")).status, 0);
    EXPECT_EQ(framesOf("out.wav"), std::size_t{kFrames});

    // A file with no audio at all is read as such, the length it gives right.
    for (const int type : {SF_FORMAT_WAV, SF_FORMAT_AIFF, SF_FORMAT_CAF, SF_FORMAT_W64}) {
        SCOPED_TRACE(type);
        // A length of 0 with nothing after it is true, unlike the zero rows above where audio
        // follows. That difference is why no note is expected here.
        writeSound("empty", {}, 2, type | SF_FORMAT_PCM_16);
        const Result r = run("-q " + q("empty") + " " + q("out.wav"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("note"), std::string::npos) << r.err;
        EXPECT_EQ(framesOf("out.wav"), 0u);
    }

    // A stream whose length is open runs to its end, without a note.
    const Result piped = sh("cat " + q("ones.wav") + " | " + tool() + " -q - " + q("out.wav"));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err.find("note"), std::string::npos) << piped.err;
    EXPECT_EQ(framesOf("out.wav"), std::size_t{kFrames - 1000});

    // Our own streams, whose lengths are all ones, read back whole.
    for (const char* type : {"wav", "au"}) {
        SCOPED_TRACE(type);
        const std::string streamed = std::string("streamed.") + type;
        // ASSERT stops the test here, since the steps below need the streamed file.
        ASSERT_EQ(sh(tool() + " -q " + q("ones.wav") + " - -t " + type + " > " + q(streamed)).status, 0);
        const Result r = run("-q " + q(streamed) + " " + q("again.wav"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(framesOf("again.wav"), framesOf("ones.wav"));
    }
}

// 2147483647 Hz: mono 16-bit is 4294967294 bytes a second, which WAV's
// byte rate holds; stereo is twice that, which it cannot.
TEST_F(RenderInput, AStreamAtTheHighestRateIsWrittenOrRefusedWithoutOverflow) {
    // 100 samples in mono and 200 in stereo make 100 frames each, so the two files differ in the
    // bytes per second their headers would need.
    writeSound("mono.wav", std::vector<float>(100, 0.25f), 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, INT_MAX);
    writeSound("stereo.wav", std::vector<float>(200, 0.25f), 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, INT_MAX);
    const Result mono = run("-q " + q("mono.wav") + " - -t wav");
    ASSERT_EQ(mono.status, 0) << mono.err;
    // Guards the substr below, which would throw on output shorter than 24 bytes.
    ASSERT_GE(mono.out.size(), 44u);
    // In a 44-byte WAV header the sample rate is at byte 24 and the byte rate at 28, both
    // little-endian. 4294967294 is one below the largest value 32 bits hold, so a signed product
    // would have overflowed.
    EXPECT_EQ(mono.out.substr(24, 8), bytesOf(INT_MAX, 4, false) + bytesOf(4294967294u, 4, false));
    EXPECT_EQ(mono.out.size(), 44u + 100 * 2);

    const Result stereo = run("-q " + q("stereo.wav") + " - -t wav");
    EXPECT_EQ(stereo.status, 1);
    EXPECT_NE(stereo.err.find("cannot write standard output: a WAV header cannot hold 2147483647 Hz at 4 bytes"),
              std::string::npos) << stereo.err;
    // The refusal has to come before the first byte is written, or a reader down the pipe would
    // receive the start of a broken stream.
    EXPECT_EQ(stereo.out, "");
}

// Each row is a limit or a step past it. Block align has 16 bits: 65535 channels of one byte fit,
// while 65536 of one byte or 32768 of two do not. Byte rate has 32 bits: 24-bit mono at INT_MAX
// needs 6442450941 and is refused. Zero or negative counts are refused too.
struct BoundsCase {
    int channels, rate, subtype;
    bool fits;
};

TEST(StreamHeaderBounds, WavRefusesWhatItsFieldsCannotHold) {
    const BoundsCase cases[] = {
        {1, INT_MAX, SF_FORMAT_PCM_16, true},     {1, INT_MAX, SF_FORMAT_PCM_U8, true},
        {2, INT_MAX, SF_FORMAT_PCM_16, false},    {1, INT_MAX, SF_FORMAT_PCM_24, false},
        {65535, 8000, SF_FORMAT_PCM_U8, true},    {65536, 8000, SF_FORMAT_PCM_U8, false},
        {32768, 8000, SF_FORMAT_PCM_16, false},   {0, 48000, SF_FORMAT_PCM_16, false},
        {2, 0, SF_FORMAT_PCM_16, false},          {2, -48000, SF_FORMAT_PCM_16, false},
    };
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels at " + std::to_string(c.rate) + " Hz");
        if (!c.fits) {
            EXPECT_THROW(wavStreamHeader(c.channels, c.rate, c.subtype), ToolError);
            continue;
        }
        const std::string h = wavStreamHeader(c.channels, c.rate, c.subtype);
        // The rows that fit are 16-bit or 8-bit, so a sample is 2 bytes or 1; a fitting row of
        // another subtype would need its size added here. Widening first keeps the product with
        // the rate from overflowing int.
        const std::uint64_t blockAlign = static_cast<std::uint64_t>(c.channels) * (c.subtype == SF_FORMAT_PCM_16 ? 2 : 1);
        // Byte rate at 28 and block align at 32 are neighbours, so six bytes cover both.
        EXPECT_EQ(h.substr(28, 6), bytesOf(blockAlign * static_cast<std::uint64_t>(c.rate), 4, false) +
                                       bytesOf(blockAlign, 2, false));
    }
    // AU stores the rate and channel count but no byte rate, so the rate WAV refuses in stereo is
    // accepted here, even for doubles. Taking everything from byte 16 also checks that the header
    // ends at 24.
    EXPECT_EQ(auStreamHeader(2, INT_MAX, SF_FORMAT_DOUBLE).substr(16), bytesOf(INT_MAX, 4, true) + bytesOf(2, 4, true));
    EXPECT_THROW(auStreamHeader(0, 48000, SF_FORMAT_PCM_16), ToolError);
    EXPECT_THROW(auStreamHeader(1, 0, SF_FORMAT_PCM_16), ToolError);
}

struct PromiseCase {
    const char* name;
    std::string bytes;
    int format, channels;
    std::int64_t frames;
};

// The size field gives the body without its pad byte: "abc" is written as 3 and followed by one
// zero. With pad false the next chunk starts at an odd offset, as some writers leave it. The id
// must have four characters, hence the space in "fmt ".
std::string chunk(const char* id, const std::string& body, bool bigEndian = false, bool pad = true) {
    return std::string(id, 4) + bytesOf(body.size(), 4, bigEndian) + body + std::string(pad ? body.size() % 2 : 0, '\0');
}

// Headers libsndfile's writers do not make, read the way libsndfile reads them.
TEST(PromisedLength, FollowsHeadersAsLibsndfileDoes) {
    // The fmt body is filler: the format and channel count are passed to promisedFrames by the
    // caller. The 400 bytes of samples are 100 frames in 16-bit stereo or 200 in mono.
    const std::string fmt16(16, '\x01'), samples(400, '\0');
    const std::string riff = "RIFF" + bytesOf(0, 4, false) + "WAVE";
    // An offset of 4, a block size of 0, then the four bytes the offset skips. Of the chunk's 412
    // bytes, 8 are fields and 4 are skipped, leaving 400, which is 133 whole frames of 3 bytes.
    const std::string ssnd = bytesOf(4, 4, true) + bytesOf(0, 4, true) + "pad." + samples;
    // The lengths are given explicitly because the strings hold zero bytes, at which a plain
    // literal would end. 0x22 is 34, the size of STREAMINFO.
    std::string flac = "fLaC" + std::string("\x80\x00\x00\x22", 4) + std::string(34, '\0');
    flac[8 + 13] = 0x01;  // 2^32 + 4800 frames
    flac.replace(8 + 14, 4, bytesOf(kFrames, 4, true));
    // An ID3 size carries 7 bits in each byte, so 01 00 means 128, the length of the filler. Read
    // as a plain number it would be 256 and the FLAC marker would be missed.
    const std::string id3 = std::string("ID3\x04\x00\x00\x00\x00\x01\x00", 10) + std::string(128, 'x');
    const int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // The last field is the expected count, where -1 means the header makes no promise in frames:
    // the container differs from the format given, the blocks do not count frames, or there is no
    // data chunk.
    const PromiseCase cases[] = {
        {"odd chunk padded", riff + chunk("fmt ", fmt16) + chunk("LIST", "abc") + chunk("data", samples), wav16, 2, 100},
        {"odd chunk unpadded", riff + chunk("fmt ", fmt16) + chunk("LIST", "abc", false, false) + chunk("data", samples), wav16, 2, 100},
        {"RIFX", "RIFX" + bytesOf(0, 4, true) + "WAVE" + chunk("data", samples, true), wav16, 1, 200},
        {"AIFC with an offset", "FORM" + bytesOf(0, 4, true) + "AIFC" + chunk("SSND", ssnd, true),
         SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, 133},
        {"FLAC after an ID3 tag", id3 + flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, (std::int64_t{1} << 32) + kFrames},
        {"little-endian AU", "dns." + bytesOf(24, 4, false) + bytesOf(400, 4, false), SF_FORMAT_AU | SF_FORMAT_ULAW, 1, 400},
        {"WAV that libsndfile took for AIFF", riff + chunk("data", samples), SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, -1},
        {"ADPCM", riff + chunk("data", samples), SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2, -1},
        {"no data chunk", riff + chunk("fmt ", fmt16), wav16, 2, -1},
    };
    for (const PromiseCase& c : cases) {
        // Behaves like a file: a read across the end is short and one past it returns 0. Testing
        // the offset first keeps the subtraction from wrapping.
        const ReadAt readAt = [&c](std::uint64_t offset, unsigned char* into, std::size_t size) {
            if (offset >= c.bytes.size()) return std::size_t{0};
            const std::size_t n = std::min<std::size_t>(size, c.bytes.size() - offset);
            std::memcpy(into, c.bytes.data() + offset, n);
            return n;
        };
        EXPECT_EQ(promisedFrames(readAt, c.format, c.channels), c.frames) << c.name;
    }
}

// The fuzzer reads from memory: the same reading fails the same way.
TEST_F(RenderInput, InputFromMemoryFailsAsTheFileDoes) {
    writeSound("cut.wav", interleave(musicLike(kFrames)), 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    cutTo("cut.wav", sizeOf("cut.wav") - (kFrames - 119) * 4);
    const std::string bytes = slurp(at("cut.wav"));
    InputAudio input("cut.wav", reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // The promise is what the header states, 4800, although only 119 frames follow.
    EXPECT_EQ(input.promisedFrames(), kFrames);
    // Room for 100 stereo frames a call. The audio ends inside the second block, so the count in
    // the message has to add up across reads.
    std::vector<float> block(2 * 100);
    try {
        // The loop has two ways out: a return of 0, which is the failure recorded below it, or the
        // ToolError this test wants.
        while (input.read(block.data(), 100) > 0) {
        }
        ADD_FAILURE() << "read to the end without a word";
    } catch (const ToolError& e) {
        EXPECT_NE(std::string(e.what()).find("'cut.wav' ends after 119 of the 4800 frames"), std::string::npos) << e.what();
    }
}

}  // namespace
