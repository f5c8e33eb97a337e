/*
 * Recognises a container by its first bytes and fills one Layout with where its audio starts, how
 * long it claims to be and how its samples are coded. walkHeader() steps over ID3 tags, then hands
 * over to the walk of that family, which calls setLength() and, for encodings read here,
 * setEncoding(). A rawFormat left at 0 sends the input to libsndfile's own parser, while a refusal
 * makes InputAudio::open throw.
 */
#include "tools/render/input/HeaderWalk.h"

#include <sndfile.h>

#include "tools/render/format/SoundFormat.h"
#include "tools/render/input/Id3Tag.h"

using Kind = LengthField::Kind;

void Layout::setLength(Kind kind, int bytes, std::uint64_t value, std::uint64_t overhead, std::uint64_t at) {
    length.kind = kind;
    length.fieldBytes = bytes;
    length.value = value;
    length.overhead = overhead;
    // `at` counts from the file proper; adding start makes dataStart an offset in the whole input,
    // tags included.
    length.dataStart = start + at;
}

void Layout::setEncoding(int type, int encoding, bool bigEndian, bool ownOrder, int channelCount, int sampleRate) {
    const int order = bigEndian ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE;
    // Order bits are left out when the order is the container's own; rawFormat names it
    // regardless, since raw samples have no header to tell it.
    format = type | encoding | (ownOrder ? 0 : order);
    rawFormat = SF_FORMAT_RAW | encoding | order;
    channels = channelCount;
    rate = sampleRate;
    length.frameBytes = sampleBytes(encoding) * channelCount;
    // InputAudio::openOurs divides by frameBytes, which would be 0 without channels.
    if (channelCount < 1) refusal = "no channels";
    if (sampleRate < 1) refusal = "rate 0";
}

namespace {

// AU: a fixed header, an offset to the audio and its size, -1 for open.
void auLayout(Layout& l, const Header& header, const unsigned char* head) {
    const bool big = is(head, ".snd");
    const auto word = [big](const unsigned char* p) { return big ? big32(p) : little32(p); };
    // The 12 bytes in `head` are enough for this, so a header cut off before byte 24 still gets a
    // length but no encoding.
    l.setLength(Kind::kAu, 4, word(head + 8), 0, word(head + 4));
    unsigned char h[24];
    if (!header.get(0, h, sizeof h)) return;
    static const int kEncodings[] = {0, SF_FORMAT_ULAW, SF_FORMAT_PCM_S8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24,
                                     SF_FORMAT_PCM_32, SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE};
    const std::uint32_t encoding = word(h + 12), rate = word(h + 16), channels = word(h + 20);
    // Encodings missing from the table give 0, which leaves rawFormat at 0.
    const int sf = encoding < 8 ? kEncodings[encoding] : encoding == 27 ? SF_FORMAT_ALAW : 0;
    // A channel count or rate too large for its range becomes 0, which setEncoding() refuses.
    if (sf != 0)
        l.setEncoding(SF_FORMAT_AU, sf, big, big, channels > 65535 ? 0 : int(channels), rate > INT32_MAX ? 0 : int(rate));
    if (word(h + 4) < 24) l.refusal = "the audio starts within its header";
    if (rate == 0) l.refusal = "rate 0";
}

// FLAC: "fLaC", then STREAMINFO's block header and body; the 36-bit total
// of frames sits in the low 4 bits of body byte 13 and bytes 14 to 17, the
// MD5 sum of the audio in bytes 18 to 33.
void flacLayout(Layout& l, const Header& header) {
    unsigned char h[42];
    // The top bit of h[4] only marks the last metadata block; the other seven are the block type,
    // 0 for STREAMINFO.
    if (!header.get(0, h, sizeof h) || (h[4] & 0x7F) != 0) return;
    const unsigned char* info = h + 8;
    l.setLength(Kind::kFlac, 5, std::uint64_t{info[13] & 0x0Fu} << 32 | big32(info + 14), 0, 0);
    // Both numbers are stored less one, and the sample size straddles two bytes: 0x42 then 0xF0
    // gives 1 + 1 = 2 channels and 15 + 1 = 16 bits, so 4 bytes a frame.
    const int channels = (info[12] >> 1 & 0x07) + 1, bits = ((info[12] & 0x01) << 4 | info[13] >> 4) + 1;
    l.length.frameBytes = channels * ((bits + 7) / 8);
    static const unsigned char kNoSum[16] = {};
    l.length.flacUnfinished = std::memcmp(info + 18, kNoSum, 16) == 0;
}

}  // namespace

Layout walkHeader(const ReadAt& readAt) {
    const Header header{readAt, id3TagBytes(readAt)};
    Layout l;
    l.start = header.base;
    unsigned char head[16];
    if (!header.get(0, head, 12)) return l;
    // AU and FLAC have no chunks to search, so they return before the check below for audio that
    // was not found.
    if (is(head, ".snd") || is(head, "dns.")) return auLayout(l, header, head), l;
    if (is(head, "fLaC")) return flacLayout(l, header), l;
    if ((is(head, "RIFF") || is(head, "RIFX") || is(head, "RF64")) && is(head + 8, "WAVE"))
        waveLayout(l, header, head);
    else if (is(head, "riff") && header.get(0, head, 16) && head[4] == 0x2E && head[5] == 0x91)
        w64Layout(l, header);
    else if (is(head, "FORM") && (is(head + 8, "AIFF") || is(head + 8, "AIFC")))
        aiffLayout(l, header, is(head + 8, "AIFC"));
    else if (is(head, "caff"))
        cafLayout(l, header);
    else
        return l;
    if (l.length.kind == Kind::kNone) l.refusal = "its chunks end before its audio";
    return l;
}
