// What an input holds, and what dav-render makes of it: a compressed
// encoding, which no output takes again, and samples at absurd levels,
// which it counts and warns of.
#include <cmath>
#include <limits>

#include "RenderToolFixture.h"

namespace {

// The format is handed to writeSound as it stands, and the name up to its last dot is what the
// batch run must call its output: "in.mp3" becomes "dir/in.wav".
struct Compressed {
    const char* file;
    int format;
};

// The ADPCM entry sits in a WAV container, so a choice made by container alone would fail here:
// WAV to WAV must still come out as 24-bit.
const Compressed kCompressed[] = {
    {"in.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
    {"in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {"adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM},
};

class RenderInputContent : public RenderTool {};

TEST_F(RenderInputContent, CompressedInputIsWrittenAs24BitWhereTheTypeHasNoEncodingOfItsOwn) {
    const std::vector<float> music = interleave(musicLike(24000));
    for (const Compressed& c : kCompressed) {
        SCOPED_TRACE(c.file);
        writeSound(c.file, music, 2, c.format);
        // The expected length comes from the tool's own float render and not from the 24000 above,
        // since a codec that works in blocks can give back more frames than went in.
        ASSERT_EQ(run("-q --bits float " + q(c.file) + " " + q("float.wav")).status, 0);
        const std::size_t frames = readSound("float.wav").size() / 2;
        for (const char* type : {"wav", "aiff", "au", "w64", "rf64", "caf", "flac"}) {
            SCOPED_TRACE(type);
            const std::string out = std::string("out.") + type;
            // Run without -q, because the text about the 24-bit choice is looked for in its
            // stderr.
            const Result r = run(q(c.file) + " " + q(out));
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.err.find("24-bit (compressed input, decoded)"), std::string::npos) << r.err;
            SF_INFO info;
            EXPECT_EQ(readSound(out, info).size() / 2, frames);
            // Only the subtype is compared, as the container differs with each type in the loop.
            EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24);
        }
        // An explicit -b takes precedence over the 24-bit choice made for compressed input.
        const Result sixteen = run("-q -b 16 " + q(c.file) + " " + q("16.wav"));
        ASSERT_EQ(sixteen.status, 0) << sixteen.err;
        SF_INFO info;
        readSound("16.wav", info);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

        // In batch mode -t gives the type and -o the directory, so the same 24-bit choice has to
        // be reached with no output name to go by.
        const Result batch = run("-q -t wav -o " + q("dir") + " " + q(c.file));
        ASSERT_EQ(batch.status, 0) << batch.err;
        const std::string base = std::string(c.file).substr(0, std::string(c.file).rfind('.'));
        readSound("dir/" + base + ".wav", info);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);

        const Result stream = sh(tool() + " -q " + q(c.file) + " - -t wav > " + q("stream.wav"));
        ASSERT_EQ(stream.status, 0) << stream.err;
        EXPECT_EQ(readSound("stream.wav", info).size() / 2, frames);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    }
    // A plain encoding is kept.
    writeSound("ulaw.au", music, 2, SF_FORMAT_AU | SF_FORMAT_ULAW);
    // Mu-law is an encoding a WAV can hold too, so the subtype carries over from AU and only the
    // container changes.
    ASSERT_EQ(run("-q " + q("ulaw.au") + " " + q("ulaw.wav")).status, 0);
    SF_INFO info;
    readSound("ulaw.wav", info);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_ULAW);
}

// A sample beyond 2^16 keeps the output disturbed for seconds: counted,
// warned of even with -q, as clipped and non-finite output are.
TEST_F(RenderInputContent, InputSamplesBeyond96DbOverFullScaleAreCountedAndWarnedOf) {
    // Indices count interleaved samples, so even and odd ones fall in different channels, and the
    // count has to cover both. The four beyond the mark are 1e30, -70000, infinity and -65536.5;
    // 65536 and the NaN must stay out, which makes the 4 expected below.
    std::vector<float> samples = interleave(musicLike(48000));
    samples[2000] = 1e30f;
    samples[4001] = -70000.0f;
    samples[6000] = std::numeric_limits<float>::infinity();
    samples[8001] = -65536.5f;
    samples[9000] = 65536.0f;  // at the mark, not beyond it
    samples[9500] = std::numeric_limits<float>::quiet_NaN();
    writeSound("huge.wav", samples, 2);
    writeSound("fine.wav", interleave(musicLike(48000)), 2);

    const Result quiet = run("-q " + q("huge.wav") + " " + q("out.wav"));
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_NE(quiet.err.find("warning: 4 sample(s) larger than 65536 (96 dB over full scale) in " + q("huge.wav")),
              std::string::npos) << quiet.err;
    // The same count again in the full report, then in the batch line, where a second input
    // without such samples takes part.
    const Result full = run(q("huge.wav") + " " + q("out.wav"));
    EXPECT_NE(full.err.find("huge in   4 input samples larger than 65536"), std::string::npos) << full.err;
    const Result batch = run(q("huge.wav") + " " + q("fine.wav") + " -o " + q("dir"));
    EXPECT_NE(batch.err.find(", 4 input samples larger than 65536"), std::string::npos) << batch.err;
    // The counter-check: ordinary music must not bring up the text at all, or the matches above
    // would prove little.
    const Result fine = run(q("fine.wav") + " " + q("fine-out.wav"));
    EXPECT_EQ(fine.err.find("larger than 65536"), std::string::npos) << fine.err;
}

}  // namespace
