// One input by every route: named, standard input from a pipe and from a
// file, a FIFO. A header whose length was left open renders every frame
// the input holds, bit for bit as the same audio with a real length, and
// chunks that end it are not audio; a header whose real length the input
// falls short of fails with its counts, nothing written. A stream whose
// header the first mebibyte does not hold, or that has a tag before it, is
// read as the named file is.
#include <sys/stat.h>

#include <cstdint>

#include "RenderToolFixture.h"

namespace {

constexpr std::size_t kFrames = 22050;
constexpr std::uint64_t kAllOnes64 = ~std::uint64_t{0};

struct Patch {
    const char* marker;
    std::size_t skip;
    int width;
    bool bigEndian;
    std::uint64_t value;
};

struct OpenInput {
    const char* name;
    int format, channels;
    std::vector<Patch> patches;  // made from the file libsndfile writes, which renders the reference
    std::string appended;        // chunks after the audio
    std::string inserted = {};   // a chunk before the audio
};

const std::string kList = "LIST" + bytesOf(4, 4, false) + "INFO";
// A W64 chunk of 16 bytes after the audio: its id, the size that counts
// its 24-byte header, the body.
const std::string kW64Junk = "junk" + std::string("\xf3\xac\xd3\x11\x8c\xd1\x00\xc0\x4f\x8e\xdb\x8a", 12) +
                             bytesOf(40, 8, false) + std::string(16, 'f');

// A chunk of 2 MiB, more than a stream's head is searched for its length.
constexpr std::uint64_t kBig = 2 << 20;
std::string bigChunk(const char* id, int sizeBytes, bool bigEndian) {
    return id + bytesOf(kBig, sizeBytes, bigEndian) + std::string(kBig, '\0');
}

// Puts `chunk` before the first `marker` in `data`; a RIFF or FORM size
// grows with it.
std::string insertBefore(std::string data, const char* marker, const std::string& chunk) {
    if (chunk.empty()) return data;
    const bool big = data.compare(0, 4, "FORM") == 0;
    if (data.compare(0, 4, "RIFF") == 0 || big) {
        std::uint64_t size = 0;
        for (int i = 0; i < 4; ++i)
            size |= std::uint64_t{static_cast<unsigned char>(data[static_cast<std::size_t>(big ? 7 - i : 4 + i)])} << (8 * i);
        data.replace(4, 4, bytesOf(size + chunk.size(), 4, big));
    }
    return data.insert(data.find(marker), chunk);
}

std::vector<OpenInput> openInputs() {
    return {
        {"sox.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, {{"data", 4, 4, false, 0x7ffff000}}, ""},
        {"arecord.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, {{"data", 4, 4, false, 0x80000000}}, ""},
        {"gstreamer.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2,
         {{"RIFF", 4, 4, false, 0x7fff0024}, {"data", 4, 4, false, 0x7fff0000}}, kList},
        // 8-bit mono of an odd length: the pad byte before the chunk is not audio either.
        {"odd.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, {{"data", 4, 4, false, 0x7ffff000}}, kList},
        {"zero.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, {{"data", 4, 4, false, 0}}, ""},
        {"ffmpeg.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 2,
         {{"ds64", 8, 8, false, 0}, {"ds64", 16, 8, false, 0}, {"ds64", 24, 8, false, 0}}, ""},
        {"ffmpeg.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 2, {{"data", 16, 8, false, 0x7fffffffffffffff}}, ""},
        {"trailing.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 2, {{"data", 16, 8, false, 0}}, kW64Junk},
        {"sox.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, {{"SSND", 4, 4, true, 0x7f000008}}, ""},
        {"ffmpeg.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 2, {{"data", 4, 8, true, kAllOnes64}}, ""},
        {"ffmpeg.au", SF_FORMAT_AU | SF_FORMAT_FLOAT, 2, {{".snd", 8, 4, true, 0xffffffff}}, ""},
        // flac copies sox's placeholder into the total and never writes the sum.
        {"flac.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2,
         {{"fLaC", 22, 4, true, 0x7ffff000 / 4}, {"fLaC", 26, 8, true, 0}, {"fLaC", 34, 8, true, 0}}, ""},
        {"bigjunk.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, {{"data", 4, 4, false, 0x7ffff000}}, kList,
         bigChunk("JUNK", 4, false)},
    };
}

struct ShortInput {
    const char* name;
    int format;
};

const ShortInput kShort[] = {
    {"cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},   {"cut.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
    {"cut.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24}, {"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
    {"cut.au", SF_FORMAT_AU | SF_FORMAT_FLOAT},      {"cut.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},
    {"cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
};

struct Route {
    const char* name;
    const char* in;   // how the input reaches dav-render, {in} the file
    bool named;       // a file dav-render can see the size of
};

const Route kRoutes[] = {
    {"named", "{in}", true},
    {"standard input from a file", "- < {in}", true},
    {"standard input from a pipe", "- ", false},
    {"a FIFO", "{fifo}", false},
};

class RenderRoutes : public RenderTool {
protected:
    // dav-render with the input `name` coming by `route`.
    Result by(const Route& route, const std::string& name, const std::string& args) {
        std::string in = route.in;
        const auto put = [&in](const std::string& key, const std::string& value) {
            const std::size_t at = in.find(key);
            if (at != std::string::npos) in.replace(at, key.size(), value);
        };
        put("{in}", q(name));
        put("{fifo}", q("fifo"));
        if (std::string(route.name) == "a FIFO") {
            std::remove(at("fifo").c_str());
            return sh("mkfifo " + q("fifo") + " && { cat " + q(name) + " > " + q("fifo") + " & } && " + tool() + " " +
                      in + " " + args + "; s=$?; wait; exit $s");
        }
        if (!route.named) return sh("cat " + q(name) + " | " + tool() + " " + in + args);
        return run(in + " " + args);
    }
    // A file cut short of its 22050 frames fails by every route, with the
    // counts, and writes nothing.
    void expectRefusedByEveryRoute(const std::string& name) {
        for (const Route& route : kRoutes) {
            SCOPED_TRACE(route.name);
            const Result r = by(route, name, "-q " + q("out.wav"));
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find("of the 22050 frames its header promises"), std::string::npos) << r.err;
            EXPECT_EQ(files().count("out.wav"), 0u);
        }
    }
    // `name` renders by every route as `plain`, the same audio as libsndfile
    // writes it, bit for bit; cut short, it is refused by every route.
    void expectEveryRouteAsPlainThenCutRefused(const std::string& name, const std::string& plain) {
        ASSERT_EQ(run("-q --bits float --amount 1 " + q(plain) + " " + q("ref.wav")).status, 0);
        const std::vector<float> reference = readSound("ref.wav");
        ASSERT_EQ(reference.size(), 2 * kFrames);
        for (const Route& route : kRoutes) {
            SCOPED_TRACE(route.name);
            const Result r = by(route, name, "-q --bits float --amount 1 " + q("out.wav"));
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(sameBits(readSound("out.wav"), reference)) << readSound("out.wav").size() << " samples";
            std::remove(at("out.wav").c_str());
        }
        cutTo(name, sizeOf(name) - 4000);
        expectRefusedByEveryRoute(name);
    }
    void makeOpen(const OpenInput& c) {
        const std::size_t frames = c.channels == 1 ? kFrames + 1 : kFrames;
        std::vector<float> music = interleave(musicLike(frames));
        if (c.channels == 1) music.resize(frames);
        writeSound("real-" + std::string(c.name), music, c.channels, c.format, 44100);
        std::ofstream(at(c.name), std::ios::binary)
            << insertBefore(slurp(at("real-" + std::string(c.name))), "data", c.inserted) << c.appended;
        for (const Patch& p : c.patches) patch(c.name, p.marker, p.skip, p.value, p.width, p.bigEndian);
    }
};

TEST_F(RenderRoutes, AnOpenLengthRendersEveryFrameTheInputHoldsByEveryRoute) {
    for (const OpenInput& c : openInputs()) {
        SCOPED_TRACE(c.name);
        makeOpen(c);
        ASSERT_EQ(run("-q --bits float --amount 1 " + q("real-" + std::string(c.name)) + " " + q("ref.wav")).status, 0);
        const std::vector<float> reference = readSound("ref.wav");
        ASSERT_FALSE(reference.empty());
        for (const Route& route : kRoutes) {
            SCOPED_TRACE(route.name);
            const Result r = by(route, c.name, "-q --bits float --amount 1 " + q("out.wav"));
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(sameBits(readSound("out.wav"), reference)) << readSound("out.wav").size() << " samples";
            // Said of a file, even with -q; a stream's end is where its audio ends.
            EXPECT_EQ(r.err.find("its header leaves the length open") != std::string::npos, route.named) << r.err;
            std::remove(at("out.wav").c_str());
        }
    }
}

TEST_F(RenderRoutes, AnInputShortOfItsRealLengthFailsByEveryRouteWithItsCounts) {
    const std::vector<float> music = interleave(musicLike(kFrames));
    for (const ShortInput& c : kShort) {
        SCOPED_TRACE(c.name);
        writeSound(c.name, music, 2, c.format, 44100);
        cutTo(c.name, sizeOf(c.name) - 4000);
        expectRefusedByEveryRoute(c.name);
        // Into standard output, where what went before cannot be taken back.
        const Result r = sh("cat " + q(c.name) + " | " + tool() + " -q - - -t wav > " + q("out.wav"));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("standard input"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("of the 22050 frames its header promises"), std::string::npos) << r.err;
        std::remove(at("out.wav").c_str());
    }
}

// Files whose length field lies past a stream's first mebibyte, or after
// an ID3v2 tag (libsndfile skips one), or a CAF's past what libsndfile
// holds of a header, whole and cut short: read as without the chunk.
struct LateHeader {
    const char* name;
    int format;
    std::string prefix;  // before the file
    const char* marker;  // a chunk is put before it
    std::string chunk;
};

// A CAF chunk of `size` bytes, which libsndfile skips.
std::string cafChunk(const char* id, std::uint64_t size) { return id + bytesOf(size, 8, true) + std::string(size, '\x5a'); }

TEST_F(RenderRoutes, AHeaderPastTheFirstMebibyteOrAfterATagHoldsByEveryRouteAsNamed) {
    const std::string id3 = "ID3" + std::string("\x04\0\0\0\0\0\x14", 7) + std::string(20, '\0');
    const LateHeader cases[] = {
        {"big.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "", "data", bigChunk("JUNK", 4, false)},
        {"big.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "", "SSND", bigChunk("APPL", 4, true)},
        {"big.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, "", "data", bigChunk("free", 8, true)},
        // Past the first mebibyte no longer, but past what libsndfile holds
        // of a header: one chunk just over 50 KB, or smaller ones in all.
        {"uuid.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, "", "data", cafChunk("uuid", 51202)},
        {"many.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, "", "data",
         cafChunk("free", 30000) + cafChunk("mark", 30000) + cafChunk("strg", 1000)},
        {"big.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, "", "data", bigChunk("JUNK", 4, false)},
        {"id3.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, id3, "data", ""},
        {"id3.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, id3, "SSND", ""},
    };
    const std::vector<float> music = interleave(musicLike(kFrames));
    for (const LateHeader& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string plain = "plain-" + std::string(c.name);
        writeSound(plain, music, 2, c.format, 44100);
        std::ofstream(at(c.name), std::ios::binary) << c.prefix << insertBefore(slurp(at(plain)), c.marker, c.chunk);
        expectEveryRouteAsPlainThenCutRefused(c.name, plain);
    }
}

// libsndfile reads a W64's audio on over a chunk after it, whatever the
// data size says.
TEST_F(RenderRoutes, AW64WithAChunkAfterItsAudioHoldsByEveryRoute) {
    writeSound("plain.w64", interleave(musicLike(kFrames)), 2, SF_FORMAT_W64 | SF_FORMAT_PCM_16, 44100);
    std::ofstream(at("chunk.w64"), std::ios::binary) << slurp(at("plain.w64")) << kW64Junk;
    expectEveryRouteAsPlainThenCutRefused("chunk.w64", "plain.w64");
}

// An AIFF whose samples start after an SSND offset, which libsndfile's
// pipe reader takes for samples.
TEST_F(RenderRoutes, AnAiffWithAnOffsetBeforeItsSamplesHoldsByEveryRoute) {
    const std::vector<float> music = interleave(musicLike(kFrames));
    for (std::uint32_t offset : {4u, 100u}) {
        SCOPED_TRACE(offset);
        writeSound("plain.aiff", music, 2, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100);
        std::string data = slurp(at("plain.aiff"));
        const std::size_t ssnd = data.find("SSND");
        ASSERT_NE(ssnd, std::string::npos);
        std::uint64_t size = 0, form = 0;
        for (int i = 0; i < 4; ++i) {
            size = size << 8 | static_cast<unsigned char>(data[ssnd + 4 + static_cast<std::size_t>(i)]);
            form = form << 8 | static_cast<unsigned char>(data[4 + static_cast<std::size_t>(i)]);
        }
        data.replace(ssnd + 4, 8, bytesOf(size + offset, 4, true) + bytesOf(offset, 4, true));
        data.insert(ssnd + 16, std::string(offset, '\x55'));
        data.replace(4, 4, bytesOf(form + offset, 4, true));
        std::ofstream(at("offset.aiff"), std::ios::binary) << data;
        expectEveryRouteAsPlainThenCutRefused("offset.aiff", "plain.aiff");
    }
}

// A CAF whose chunks cannot be walked to its audio: an info chunk's size
// past the file, its count of entries absurd. libsndfile's pipe reader
// writes outside its buffer on it; as a file it refuses it.
TEST_F(RenderRoutes, ACafWhoseChunksCannotBeWalkedIsRefusedByEveryRoute) {
    writeSound("plain.caf", interleave(musicLike(kFrames)), 2, SF_FORMAT_CAF | SF_FORMAT_PCM_16, 44100);
    const std::string info = "info" + bytesOf(0xffffff7f, 8, true) + bytesOf(0x00ffffff, 4, true) + "a" +
                             std::string(1, '\0') + "b" + std::string(1, '\0');
    std::ofstream(at("bad.caf"), std::ios::binary) << insertBefore(slurp(at("plain.caf")), "data", info);
    for (const Route& route : kRoutes) {
        SCOPED_TRACE(route.name);
        const Result r = by(route, "bad.caf", "-q -t wav " + q("out.wav"));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("malformed"), std::string::npos) << r.err;
        EXPECT_EQ(files().count("out.wav"), 0u);
    }
}

}  // namespace

namespace {

// An ID3v2 tag of `body` bytes; `flags` 0x10 says a footer follows.
std::string id3Tag(std::size_t body, char flags = 0) {
    std::string size(4, '\0');
    for (int i = 0; i < 4; ++i) size[static_cast<std::size_t>(3 - i)] = static_cast<char>(body >> (7 * i) & 0x7F);
    return "ID3\x04" + std::string(1, '\0') + std::string(1, flags) + size + std::string(body, 'x');
}

struct SameInput {
    const char* name;
    int format;
    std::string prefix, suffix;  // around the file libsndfile writes, which renders the reference
};

// Tags libsndfile skips in a named file, and a second data chunk after
// the first one's promise: the same frames and bits by every route.
TEST_F(RenderRoutes, WhatTheRoutesOnceReadApartRendersTheSameByEveryRoute) {
    const SameInput cases[] = {
        {"two-tags.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, id3Tag(20) + id3Tag(30), ""},
        {"no-footer.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, id3Tag(20, 0x10), ""},
        {"footer.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, id3Tag(20, 0x10) + "3DI" + std::string(7, '\0'), ""},
        {"two-tags-ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, id3Tag(20) + id3Tag(30), ""},
        {"second-data.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "", "data" + bytesOf(400, 4, false) + std::string(400, '\x7f')},
    };
    const std::vector<float> music = interleave(musicLike(kFrames));
    for (const SameInput& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string plain = "plain-" + std::string(c.name);
        writeSound(plain, music, 2, c.format, 44100);
        ASSERT_EQ(run("-q --bits float --amount 1 " + q(plain) + " " + q("ref.wav")).status, 0);
        const std::vector<float> reference = readSound("ref.wav");
        std::ofstream(at(c.name), std::ios::binary) << c.prefix << slurp(at(plain)) << c.suffix;
        for (const Route& route : kRoutes) {
            SCOPED_TRACE(route.name);
            const Result r = by(route, c.name, "-q --bits float --amount 1 " + q("out.wav"));
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(sameBits(readSound("out.wav"), reference)) << readSound("out.wav").size() << " samples";
        }
    }
}

struct Malformed {
    const char* name;
    int format;
    Patch patch;          // none where its marker is null
    const char* says;
    std::string inserted = {};  // a chunk before the data chunk
};

// A header no reader can take as it stands fails alike by every route,
// saying what is wrong, with nothing written.
TEST_F(RenderRoutes, AMalformedHeaderIsRefusedByEveryRouteSayingWhatIsWrong) {
    const Malformed cases[] = {
        {"rate0.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {"fmt ", 12, 4, false, 0}, "malformed header: rate 0"},
        {"rate0.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, {".snd", 16, 4, true, 0}, "malformed header: rate 0"},
        {"rate0.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, {"desc", 12, 8, true, 0}, "malformed header: rate 0"},
        {"rate0.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, {"COMM", 16, 8, true, 0}, "malformed header: rate 0"},
        {"offset.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, {"SSND", 8, 4, true, 1000000},
         "malformed header: the SSND offset points past its chunk"},
        {"empty-data.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {nullptr, 0, 0, false, 0}, "malformed header: a second data chunk",
         "data" + bytesOf(0, 4, false)},
    };
    const std::vector<float> music = interleave(musicLike(kFrames));
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.name);
        writeSound(c.name, music, 2, c.format, 44100);
        if (c.patch.marker) patch(c.name, c.patch.marker, c.patch.skip, c.patch.value, c.patch.width, c.patch.bigEndian);
        const std::string bytes = insertBefore(slurp(at(c.name)), "data", c.inserted);
        std::ofstream(at(c.name), std::ios::binary) << bytes;
        for (const Route& route : kRoutes) {
            SCOPED_TRACE(route.name);
            const Result r = by(route, c.name, "-q " + q("out.wav"));
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_EQ(files().count("out.wav"), 0u);
        }
    }
}

// dav-render with $TMPDIR set to `folder`, which is made for it.
class RenderRoutesHeld : public RenderRoutes {
protected:
    void SetUp() override {
        RenderRoutes::SetUp();
        ASSERT_EQ(mkdir(at("tmp").c_str(), 0700), 0);
        setenv("TMPDIR", at("tmp").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TMPDIR");
        RenderRoutes::TearDown();
    }
};

// A chunk that ends the input after open-length audio, of any size its
// 32-bit field can give: not audio, by every route, and nothing is left
// in $TMPDIR, where what memory does not hold of it waits for the end.
TEST_F(RenderRoutesHeld, AChunkOfAnySizeAfterOpenAudioIsNotAudioByEveryRoute) {
    const std::string comment = "INFOICMT" + bytesOf(100001, 4, false) + std::string(100001, 'c');
    const std::string w64Body(3 << 20, 'j');
    const std::vector<OpenInput> cases = {
        {"long-comment.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2,
         {{"RIFF", 4, 4, false, 0x7fff0024}, {"data", 4, 4, false, 0x7fff0000}},
         "LIST" + bytesOf(comment.size(), 4, false) + comment + std::string(1, '\0')},
        {"big-list.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, {{"data", 4, 4, false, 0x7ffff000}},
         "LIST" + bytesOf(3 << 20, 4, false) + std::string(3 << 20, 'l')},
        {"comment.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, {{"SSND", 4, 4, true, 0x7f000008}},
         "COMT" + bytesOf(200000, 4, true) + std::string(200000, 'c')},
        {"junk.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 2, {{"data", 16, 8, false, 0}},
         "junk" + kW64Junk.substr(4, 12) + bytesOf(24 + w64Body.size(), 8, false) + w64Body},
    };
    for (const OpenInput& c : cases) {
        SCOPED_TRACE(c.name);
        makeOpen(c);
        ASSERT_EQ(run("-q --bits float --amount 1 " + q("real-" + std::string(c.name)) + " " + q("ref.wav")).status, 0);
        const std::vector<float> reference = readSound("ref.wav");
        for (const Route& route : kRoutes) {
            SCOPED_TRACE(route.name);
            const Result r = by(route, c.name, "-q --bits float --amount 1 " + q("out.wav"));
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(sameBits(readSound("out.wav"), reference)) << readSound("out.wav").size() << " samples";
            EXPECT_TRUE(files("tmp").empty());
        }
    }
}

// A stream whose header promises its length is read that far and no
// further: what follows, endless here, is neither read nor kept.
TEST_F(RenderRoutesHeld, APromiseIsReadExactlyAndThenTheStreamIsDone) {
    const std::vector<float> music = interleave(musicLike(800));
    for (const int type : {SF_FORMAT_RF64, SF_FORMAT_W64, SF_FORMAT_CAF, SF_FORMAT_WAV, SF_FORMAT_AIFF}) {
        SCOPED_TRACE(type);
        writeSound("promise", music, 2, type | SF_FORMAT_PCM_16, 44100);
        const Result r = sh("{ cat " + q("promise") + "; while sleep 0.05; do printf 'endless!'; done; } | timeout 20 " +
                            tool() + " -q - " + q("out.wav"));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readSound("out.wav").size(), music.size());
        EXPECT_TRUE(files("tmp").empty());
    }
}

// Where $TMPDIR cannot take what waits there, the input fails saying so,
// and nothing is left, there or as the output.
TEST_F(RenderRoutesHeld, AFullTemporaryFolderFailsClearlyLeavingNothing) {
    makeOpen({"big-list.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, {{"data", 4, 4, false, 0x7ffff000}},
              "LIST" + bytesOf(4 << 20, 4, false) + std::string(4 << 20, 'l')});
    const Result r = sh("cat " + q("big-list.wav") + " | { ulimit -f 1024 && " + tool() + " -q - " + q("out.wav") + "; }");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cannot read standard input: cannot hold the end of its audio in " + at("tmp")), std::string::npos)
        << r.err;
    EXPECT_TRUE(files("tmp").empty());
    EXPECT_EQ(files().count("out.wav"), 0u);
}

}  // namespace
