// Files as the tools people use write them, to a file and through a pipe
// then saved: every frame they hold renders. A lossless file renders bit
// for bit what its writer's source renders; a lossy one renders the frames
// ffmpeg decodes of it (for Vorbis, those ffprobe and sox count: ffmpeg's
// decoder drops the first 128 of every stream). A cut copy of a file that
// carries its real length fails with its counts; one whose writer left the
// length open renders what is there, and says so. The writers are part of
// the build's tools: one missing fails the test.
#include <thread>

#include "RenderToolFixture.h"

namespace {

// Must agree with the -r 44100 in SOX_RAW and with arecord's cd format, which is also 44100 Hz,
// 16-bit stereo.
constexpr int kRate = 44100;
// Half a second, or 88200 bytes as 16-bit stereo, which leaves plenty of audio after the cut test
// takes 4000 bytes off.
constexpr std::size_t kFrames = 22050;

// kSndfileFrames: audio in blocks (ADPCM, GSM 6.10), whose decoders differ
// in its last block: the frames libsndfile, the tool's decoder, reads.
enum class Check { kSamples, kOwnSamples, kFfmpegFrames, kFfprobeFrames, kSndfileFrames };

// One file to be made and rendered. Both tests walk the same table, so a new row is covered by
// each of them, except that rows checked by frame count are not cut.
struct Written {
    const char* file;     // as saved; its type from the extension
    const char* command;  // {src}: the 16-bit WAV, {raw}: its samples, {out}: the file; null: libsndfile's, made here
    Check check;
    bool open;            // written without its length: a note, and a cut copy reads to its end
};

// Raw samples carry no header, so sox has to be told the rate, encoding and channels of src.raw.
// These are macros and not constants because the table joins them to other literals at compile
// time.
#define SOX_RAW "cat {raw} | sox -t raw -r 44100 -e signed -b 16 -c 2 - "
#define GST "gst-launch-1.0 -q filesrc location={src} ! wavparse ! audioconvert ! "
// The pipeline's status is that of its last command, cat, so the failed seek does not fail the
// row.
#define TO_GST_PIPE " ! fdsink fd=1 2>/dev/null | cat > {out}"  // it fails seeking back, having written all

const Written kWritten[] = {
    {"sox.wav", "sox {src} {out}", Check::kSamples, false},
    {"sox.w64", "sox {src} {out}", Check::kSamples, false},
    {"sox.aiff", "sox {src} {out}", Check::kSamples, false},
    {"sox.aifc", "sox {src} {out}", Check::kSamples, false},
    {"sox.au", "sox {src} {out}", Check::kSamples, false},
    {"sox.flac", "sox {src} {out}", Check::kSamples, false},
    {"sox.caf", "sox {src} {out}", Check::kSamples, false},
    {"sox.ogg", "sox {src} {out}", Check::kFfprobeFrames, false},
    {"sox-ima.wav", "sox {src} -e ima-adpcm {out}", Check::kSndfileFrames, false},
    {"sox-ms.wav", "sox {src} -e ms-adpcm {out}", Check::kSndfileFrames, false},
    {"sox-gsm.wav", "sox {src} -r 8000 -c 1 -e gsm-full-rate {out}", Check::kSndfileFrames, false},
    {"sox-ima.w64", "sox {src} -e ima-adpcm {out}", Check::kSndfileFrames, false},
    {"sox-pipe.wav", SOX_RAW "-t wav - | cat > {out}", Check::kSamples, true},
    {"sox-pipe.aiff", SOX_RAW "-t aiff - | cat > {out}", Check::kSamples, true},
    {"sox-pipe.aifc", SOX_RAW "-t aifc - | cat > {out}", Check::kSamples, true},
    {"sox-pipe.au", SOX_RAW "-t au - | cat > {out}", Check::kSamples, true},
    {"sox-pipe.flac", SOX_RAW "-t flac - | cat > {out}", Check::kSamples, true},
    // sox writes these through libsndfile, whose header lands again before and after the audio.
    {"sox-pipe.w64", SOX_RAW "-t w64 - | cat > {out}", Check::kSamples, true},
    {"sox-pipe.caf", SOX_RAW "-t caf - | cat > {out}", Check::kSamples, true},
    {"sox-pipe.ogg", SOX_RAW "-t ogg - | cat > {out}", Check::kFfprobeFrames, false},

    {"ffmpeg.wav", "ffmpeg -v error -i {src} {out}", Check::kSamples, false},
    {"ffmpeg.rf64", "ffmpeg -v error -i {src} -f wav -rf64 always {out}", Check::kSamples, false},
    {"ffmpeg.w64", "ffmpeg -v error -i {src} -f w64 {out}", Check::kSamples, false},
    {"ffmpeg.aiff", "ffmpeg -v error -i {src} {out}", Check::kSamples, false},
    {"ffmpeg.aifc", "ffmpeg -v error -i {src} -f aiff -c:a pcm_f32be {out}", Check::kSamples, false},
    {"ffmpeg.au", "ffmpeg -v error -i {src} {out}", Check::kSamples, false},
    {"ffmpeg.flac", "ffmpeg -v error -i {src} {out}", Check::kSamples, false},
    {"ffmpeg.caf", "ffmpeg -v error -i {src} {out}", Check::kSamples, false},
    {"ffmpeg.ogg", "ffmpeg -v error -i {src} -c:a libvorbis {out}", Check::kFfprobeFrames, false},
    {"ffmpeg.mp3", "ffmpeg -v error -i {src} {out}", Check::kFfmpegFrames, false},
    {"ffmpeg.opus", "ffmpeg -v error -i {src} -c:a libopus {out}", Check::kFfmpegFrames, false},
    {"ffmpeg-ima.wav", "ffmpeg -v error -i {src} -c:a adpcm_ima_wav {out}", Check::kSndfileFrames, false},
    {"ffmpeg-ms.wav", "ffmpeg -v error -i {src} -c:a adpcm_ms {out}", Check::kSndfileFrames, false},
    {"ffmpeg-pipe.wav", "ffmpeg -v error -i {src} -f wav - | cat > {out}", Check::kSamples, true},
    {"ffmpeg-pipe-ima.wav", "ffmpeg -v error -i {src} -c:a adpcm_ima_wav -f wav - | cat > {out}", Check::kSndfileFrames, true},
    {"ffmpeg-pipe-ms.wav", "ffmpeg -v error -i {src} -c:a adpcm_ms -f wav - | cat > {out}", Check::kSndfileFrames, true},
    {"ffmpeg-pipe.rf64", "ffmpeg -v error -i {src} -f wav -rf64 always - | cat > {out}", Check::kSamples, true},
    {"ffmpeg-pipe.w64", "ffmpeg -v error -i {src} -f w64 - | cat > {out}", Check::kSamples, true},
    {"ffmpeg-pipe.aiff", "ffmpeg -v error -i {src} -f aiff - | cat > {out}", Check::kSamples, true},
    {"ffmpeg-pipe.aifc", "ffmpeg -v error -i {src} -f aiff -c:a pcm_f32be - | cat > {out}", Check::kSamples, true},
    {"ffmpeg-pipe.au", "ffmpeg -v error -i {src} -f au - | cat > {out}", Check::kSamples, true},
    {"ffmpeg-pipe.flac", "ffmpeg -v error -i {src} -f flac - | cat > {out}", Check::kSamples, true},
    {"ffmpeg-pipe.caf", "ffmpeg -v error -i {src} -f caf - | cat > {out}", Check::kSamples, true},
    {"ffmpeg-pipe.ogg", "ffmpeg -v error -i {src} -f ogg -c:a libvorbis - | cat > {out}", Check::kFfprobeFrames, false},
    {"ffmpeg-pipe.mp3", "ffmpeg -v error -i {src} -f mp3 - | cat > {out}", Check::kFfmpegFrames, false},
    {"ffmpeg-pipe.opus", "ffmpeg -v error -i {src} -f opus -c:a libopus - | cat > {out}", Check::kFfmpegFrames, false},

    {"flac.flac", "flac -s {src} -o {out}", Check::kSamples, false},
    // flac takes sox's placeholder for the length, in frames.
    {"flac-pipe-sox.flac", SOX_RAW "-t wav - | flac -s - -c | cat > {out}", Check::kSamples, true},
    {"flac-pipe.flac", "flac -s -c - < {src} | cat > {out}", Check::kSamples, false},

    {"gst.wav", GST "wavenc ! filesink location={out}", Check::kSamples, false},
    {"gst.aiff", GST "aiffmux ! filesink location={out}", Check::kSamples, false},
    {"gst.flac", GST "flacenc ! filesink location={out}", Check::kSamples, false},
    {"gst.ogg", GST "vorbisenc ! oggmux ! filesink location={out}", Check::kFfprobeFrames, false},
    {"gst.mp3", GST "lamemp3enc ! filesink location={out}", Check::kFfmpegFrames, false},
    // wavenc ends the stream with a LIST chunk, after the audio.
    {"gst-pipe.wav", GST "wavenc" TO_GST_PIPE, Check::kSamples, true},
    {"gst-pipe.aiff", GST "aiffmux" TO_GST_PIPE, Check::kSamples, true},
    {"gst-pipe.flac", GST "flacenc" TO_GST_PIPE, Check::kSamples, false},
    {"gst-pipe.ogg", GST "vorbisenc ! oggmux" TO_GST_PIPE, Check::kFfprobeFrames, false},
    {"gst-pipe.mp3", GST "lamemp3enc" TO_GST_PIPE, Check::kFfmpegFrames, false},

    // The null device records without a sound card, as fast as it can.
    {"arecord.wav", "arecord -q -D null -t wav -f cd -d 1 {out}", Check::kOwnSamples, false},
    {"arecord-pipe.wav", "timeout 30 arecord -q -D null -t wav -f cd - | head -c 100044 > {out}", Check::kOwnSamples, true},
    {"arecord.au", "arecord -q -D null -t au -f cd -d 1 {out}", Check::kOwnSamples, false},
    {"arecord-pipe.au", "timeout 30 arecord -q -D null -t au -f cd - | head -c 100024 > {out}", Check::kOwnSamples, true},

    {"sndfile.wav", nullptr, Check::kSamples, false},
    {"sndfile.rf64", nullptr, Check::kSamples, false},
    {"sndfile.w64", nullptr, Check::kSamples, false},
    {"sndfile.aiff", nullptr, Check::kSamples, false},
    {"sndfile.aifc", nullptr, Check::kSamples, false},
    {"sndfile.au", nullptr, Check::kSamples, false},
    {"sndfile.flac", nullptr, Check::kSamples, false},
    {"sndfile.caf", nullptr, Check::kSamples, false},
    {"sndfile.ogg", nullptr, Check::kFfprobeFrames, false},
    {"sndfile.mp3", nullptr, Check::kFfmpegFrames, false},
    {"sndfile-pipe.au", nullptr, Check::kSamples, true},
    {"sndfile-pipe.flac", nullptr, Check::kSamples, true},
    {"sndfile-pipe.ogg", nullptr, Check::kFfprobeFrames, false},
};

const char* const kTools[] = {"sox", "ffmpeg", "ffprobe", "flac", "gst-launch-1.0", "gst-inspect-1.0", "arecord",
                              "timeout", "head"};
// These elements come from plugins that can be absent even when gst-launch-1.0 is installed, so
// they are asked for by name. An element added to a GST row belongs here too.
const char* const kGstElements = "wavparse audioconvert wavenc aiffmux flacenc vorbisenc oggmux lamemp3enc fdsink";

struct SndfileWrite {
    const char* file;
    int format;
};

// The format is spelled out because the extension is not enough: aiff and aifc share the AIFF
// container here and differ in sample type. The float one still renders the reference bits, since
// a float holds every 16-bit value exactly.
const SndfileWrite kSndfile[] = {
    {"sndfile.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},     {"sndfile.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
    {"sndfile.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},     {"sndfile.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
    {"sndfile.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},    {"sndfile.au", SF_FORMAT_AU | SF_FORMAT_PCM_16},
    {"sndfile.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},   {"sndfile.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},
    {"sndfile.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},     {"sndfile.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
    {"sndfile-pipe.au", SF_FORMAT_AU | SF_FORMAT_PCM_16},  {"sndfile-pipe.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {"sndfile-pipe.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
};

// Replaces every occurrence and returns the changed copy. Each search starts again from the
// beginning, so value must not contain key or the loop would never end. With {src} and 'a.wav',
// "sox {src} {out}" becomes "sox 'a.wav' {out}", leaving {out} for the next call.
std::string replaced(std::string text, const std::string& key, const std::string& value) {
    for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    return text;
}

class RenderWriters : public RenderTool {
protected:
    // libsndfile's own writing, into a file or into a pipe whose bytes are saved.
    void writeWithSndfile(const SndfileWrite& w, const std::vector<float>& samples) {
        if (std::string(w.file).find("-pipe") == std::string::npos) return writeSound(w.file, samples, 2, w.format, kRate);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        std::thread writer([&] {
            SF_INFO info{};
            info.channels = 2, info.samplerate = kRate, info.format = w.format;
            if (SNDFILE* f = sf_open_fd(ends[1], SFM_WRITE, &info, SF_TRUE)) {
                sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size() / 2));
                sf_close(f);
            } else {
                close(ends[1]);
            }
        });
        std::string bytes;
        char block[4096];
        for (ssize_t n; (n = read(ends[0], block, sizeof block)) > 0;) bytes.append(block, static_cast<std::size_t>(n));
        writer.join();
        close(ends[0]);
        std::ofstream(at(w.file), std::ios::binary) << bytes;
    }
    // arecord's own recording, its samples after its header (WAV's 44 bytes,
    // AU's 24, big-endian), as a file of our own.
    std::string ownSource(const std::string& file) {
        const std::string bytes = slurp(at(file)), name = "own-" + file;
        const bool au = file.size() > 3 && file.compare(file.size() - 3, 3, ".au") == 0;
        const std::size_t header = au ? 24 : 44;
        SF_INFO info{};
        info.channels = 2, info.samplerate = kRate, info.format = (au ? SF_FORMAT_AU : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(at(name).c_str(), SFM_WRITE, &info);
        EXPECT_NE(f, nullptr);
        if (f && bytes.size() > header)
            sf_write_raw(f, bytes.data() + header, static_cast<sf_count_t>((bytes.size() - header) / 4 * 4));
        if (f) sf_close(f);
        return name;
    }
    std::size_t countedFrames(const std::string& file, Check check) {
        const std::string command =
            check == Check::kFfmpegFrames
                ? "ffmpeg -v error -i " + q(file) + " -f f32le -ac 1 - | wc -c"
                : "ffprobe -v error -select_streams a:0 -show_entries stream=duration_ts -of csv=p=0 " + q(file);
        const Result r = sh(command);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::size_t n = std::strtoull(r.out.c_str(), nullptr, 10);
        return check == Check::kFfmpegFrames ? n / 4 : n;
    }
    Result render(const std::string& in, const std::string& out) {
        return run("-q --bits float --amount 1 " + q(in) + " " + q(out));
    }
};

TEST_F(RenderWriters, EveryFrameOfWhatTheToolsWriteRenders) {
    for (const char* t : kTools) EXPECT_EQ(sh(std::string("command -v ") + t).status, 0) << t << " is not installed";
    EXPECT_EQ(sh(std::string("gst-inspect-1.0 ") + kGstElements).status, 0) << "GStreamer lacks one of " << kGstElements;

    writeSound("src.wav", interleave(musicLike(kFrames)), 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate);
    ASSERT_EQ(sh("sox " + q("src.wav") + " -t raw " + q("src.raw")).status, 0);
    const std::vector<float> source = readSound("src.wav");
    for (const SndfileWrite& w : kSndfile) writeWithSndfile(w, source);
    ASSERT_EQ(render("src.wav", "ref.wav").status, 0);
    const std::vector<float> reference = readSound("ref.wav");
    ASSERT_EQ(reference.size(), 2 * kFrames);

    for (const Written& w : kWritten) {
        SCOPED_TRACE(w.file);
        if (w.command) {
            const std::string command =
                replaced(replaced(replaced(w.command, "{src}", q("src.wav")), "{raw}", q("src.raw")), "{out}", q(w.file));
            const Result made = sh(command);
            ASSERT_EQ(made.status, 0) << command << "\n" << made.err;
        }
        const Result r = render(w.file, "out.wav");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("note: " + q(w.file) + ": its header leaves the length open") != std::string::npos, w.open)
            << r.err;
        const std::vector<float> out = readSound("out.wav");
        switch (w.check) {
        case Check::kSamples: EXPECT_TRUE(sameBits(out, reference)) << out.size() / 2 << " frames"; break;
        case Check::kOwnSamples: {
            ASSERT_EQ(render(ownSource(w.file), "own.wav").status, 0);
            const std::vector<float> own = readSound("own.wav");
            EXPECT_GT(own.size(), 2 * kFrames);
            EXPECT_TRUE(sameBits(out, own)) << out.size() / 2 << " frames, " << own.size() / 2 << " recorded";
            break;
        }
        case Check::kSndfileFrames: {
            SF_INFO info;
            const std::size_t held = readSound(w.file, info).size();
            EXPECT_GE(held, kFrames * static_cast<std::size_t>(info.channels) * static_cast<std::size_t>(info.samplerate) / kRate);
            EXPECT_EQ(out.size(), held);
            break;
        }
        default: EXPECT_EQ(out.size() / 2, countedFrames(w.file, w.check)); break;
        }
    }
}

// A copy cut short: held to a real length, it fails and writes nothing;
// with the length left open, it renders what is there and says so.
TEST_F(RenderWriters, ACutCopyFailsWhereTheLengthIsRealAndReadsToItsEndWhereItIsOpen) {
    writeSound("src.wav", interleave(musicLike(kFrames)), 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate);
    ASSERT_EQ(sh("sox " + q("src.wav") + " -t raw " + q("src.raw")).status, 0);
    const std::vector<float> source = readSound("src.wav");
    for (const SndfileWrite& w : kSndfile) writeWithSndfile(w, source);

    for (const Written& w : kWritten) {
        const bool blocks = w.check == Check::kSndfileFrames;
        if (w.check != Check::kSamples && w.check != Check::kOwnSamples && !blocks) continue;
        SCOPED_TRACE(w.file);
        if (w.command) {
            const std::string command =
                replaced(replaced(replaced(w.command, "{src}", q("src.wav")), "{raw}", q("src.raw")), "{out}", q(w.file));
            ASSERT_EQ(sh(command).status, 0) << command;
        }
        const std::string cut = std::string("cut-") + w.file;
        std::string bytes = slurp(at(w.file));
        // Whole frames of every sample size here; FLAC within a frame, ADPCM
        // and GSM within a block (GSM's file has under 1000 bytes).
        bytes.resize(bytes.size() - std::min<std::size_t>(4000, bytes.size() / 4));
        std::ofstream(at(cut), std::ios::binary) << bytes;
        const Result r = render(cut, "out.wav");
        if (w.open) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.err.find("note: " + q(cut) + ": its header leaves the length open"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find(blocks ? "bytes of audio its header promises" : "frames its header promises"),
                      std::string::npos) << r.err;
            EXPECT_EQ(files().count("out.wav"), 0u);
        }
        std::remove(at("out.wav").c_str());
    }
}

}  // namespace
