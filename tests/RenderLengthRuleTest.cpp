// The rule telling a writer's placeholder from a real length (OpenLength.h),
// and the chunks that end a file after audio whose length is open.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tools/render/input/OpenLength.h"

namespace {

using Kind = LengthField::Kind;

// The frame size is fixed at 4 bytes, and the chunk test below overwrites it where another one
// matters. The overhead is the part of the value that is not audio, such as the 24 bytes of its
// own header that a W64 chunk counts in its size.
LengthField field(Kind kind, std::uint64_t value, int width = 4, std::uint64_t overhead = 0) {
    LengthField f;
    f.kind = kind;
    f.value = value;
    f.fieldBytes = width;
    f.overhead = overhead;
    f.frameBytes = 4;
    return f;
}

// A FLAC total counts frames, not bytes: at 4 bytes a frame, 0x7ffff000 / 4 stands for the same
// audio as a RIFF size of 0x7ffff000, and 22050 for 88200 bytes.
LengthField flac(std::uint64_t total, bool unfinished) {
    LengthField f = field(Kind::kFlac, total, 5);
    f.flacUnfinished = unfinished;
    return f;
}

struct RuleCase {
    const char* name;
    LengthField field;
    std::int64_t holds;  // -1: a pipe
    LengthKind kind;
};

TEST(OpenLength, PlaceholdersAreOpenAndLengthsAFileCouldHoldArePromises) {
    // A value equal to its overhead leaves no audio and is judged like 0: W64's 24 - 24 is open,
    // while AIFF's 12 - 8 leaves one frame and is a promise. A pipe has no size to compare with,
    // so there the value alone decides. The two rows with the same FLAC total differ only in the
    // unfinished flag.
    const RuleCase cases[] = {
        {"sox's WAV placeholder", field(Kind::kRiff, 0x7ffff000), 88200, LengthKind::kOpen},
        {"arecord's", field(Kind::kRiff, 0x80000000), 100000, LengthKind::kOpen},
        {"0", field(Kind::kRiff, 0), 88200, LengthKind::kOpen},
        {"all ones", field(Kind::kAu, 0xffffffff), 88200, LengthKind::kOpen},
        {"W64's 64-bit placeholder", field(Kind::kW64, 0x7fffffffffffffff, 8, 24), 88200, LengthKind::kOpen},
        {"sox's AIFF placeholder", field(Kind::kAiff, 0x7f000008, 4, 8), 88200, LengthKind::kOpen},
        {"a mark's worth that the file holds", field(Kind::kRiff, 0x7f000000), 0x7f000000, LengthKind::kPromise},
        {"just under the mark, beyond the file", field(Kind::kRiff, 0x7effffff), 88200, LengthKind::kPromise},
        {"a copy in progress", field(Kind::kRiff, 88200), 40000, LengthKind::kPromise},
        {"complete", field(Kind::kRiff, 88200), 88200, LengthKind::kPromise},
        {"placeholder through a pipe", field(Kind::kRiff, 0x7ffff000), -1, LengthKind::kOpen},
        {"real length through a pipe", field(Kind::kRiff, 88200), -1, LengthKind::kPromise},
        {"a FLAC total from sox's placeholder", flac(0x7ffff000 / 4, true), 20000, LengthKind::kOpen},
        {"the same total, finished with its sum", flac(0x7ffff000 / 4, false), 20000, LengthKind::kPromise},
        {"a FLAC total below the mark, unfinished", flac(22050, true), 20000, LengthKind::kPromise},
        {"FLAC's 0", flac(0, false), 20000, LengthKind::kOpen},
        {"AIFF's SSND of its offset and block size only", field(Kind::kAiff, 8, 4, 8), 88200, LengthKind::kOpen},
        {"the same with an offset", field(Kind::kAiff, 12, 4, 12), 88200, LengthKind::kOpen},
        {"CAF's data of its edit count only", field(Kind::kCaf, 4, 8, 4), 88200, LengthKind::kOpen},
        {"W64's data of its chunk header only", field(Kind::kW64, 24, 8, 24), 88200, LengthKind::kOpen},
        {"W64's header only, through a pipe", field(Kind::kW64, 24, 8, 24), -1, LengthKind::kOpen},
        {"AIFF with a frame past its fields", field(Kind::kAiff, 12, 4, 8), 88200, LengthKind::kPromise},
        {"no field", LengthField{}, 88200, LengthKind::kNone},
    };
    for (const RuleCase& c : cases) EXPECT_EQ(judgeLength(c.field, c.holds), c.kind) << c.name;
}

struct EndCase {
    const char* name;
    std::string tail;     // the file from its audio on
    int frameBytes;
    // What audioEnd must count, which takes in the chunk's bytes where the chunks do not add up:
    // 4000 + 12 gives 4012.
    std::size_t audio;    // bytes of it that are audio
};

// Each cast keeps the low byte of the shifted value, so 5 becomes 05 00 00 00. The braces make a
// string of exactly four chars, zeros included, where a C string would stop at the first zero.
std::string le32(std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

TEST(OpenLength, OnlyChunksRunningExactlyToTheEndAreCutFromTheAudio) {
    const std::string audio(4000, '\x11'), list = "LIST" + le32(4) + "INFO";
    // The LIST chunk is 12 bytes. One that claims 5 bytes with 4 left overruns, and 4 stray bytes
    // after a good one leave the end unmatched; either way the whole tail stays audio. After 4002
    // bytes the chunk would start inside a 4-byte frame, so 4002 + 12 = 4014 count.
    const EndCase cases[] = {
        {"GStreamer's LIST", audio + list, 4, 4000},
        {"two chunks", audio + list + "id3 " + le32(3) + "abc" + std::string(1, '\0'), 4, 4000},
        {"odd audio, its pad byte, a chunk", audio + "\x11" + std::string(1, '\0') + list, 1, 4001},
        {"a chunk whose size overruns", audio + "LIST" + le32(5) + "INFO", 4, 4012},
        {"a chunk short of the end", audio + list + "\x11\x11\x11\x11", 4, 4016},
        {"a chunk within a frame", std::string(4002, '\x11') + list, 4, 4014},
        {"audio alone", audio, 4, 4000},
        {"printable audio", std::string(4000, 'a'), 4, 4000},
    };
    for (const EndCase& c : cases) {
        LengthField f = field(Kind::kRiff, 0x7ffff000);
        // The result is an offset in the file, not a count, so this start is added to the expected
        // audio below.
        f.dataStart = 100;
        f.frameBytes = c.frameBytes;
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.tail.data());
        EXPECT_EQ(audioEnd(f, bytes, c.tail.size(), 100), 100 + c.audio) << c.name;
    }
    // AU has no chunks after its audio: a LIST there is audio.
    LengthField au = field(Kind::kAu, 0xffffffff);
    au.dataStart = 24;
    const std::string tail = audio + list;
    EXPECT_EQ(audioEnd(au, reinterpret_cast<const unsigned char*>(tail.data()), tail.size(), 24), 24 + tail.size());
}

}  // namespace
