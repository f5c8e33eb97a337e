// Our one reading of the uncompressed containers' headers (WAV, RF64, W64,
// AIFF, AIFC, AU, CAF with PCM, float, mu-law or A-law samples): in order,
// never seeking, into one layout record, or a refusal naming what is
// wrong. libsndfile then decodes only the audio bytes, as raw samples of
// that encoding (AudioView.h). Other types (FLAC, Ogg, MP3, audio in
// blocks) are libsndfile's to parse; of them the walk finds only the
// length field.
#pragma once

#include <string>

#include "tools/render/input/ChunkWalk.h"
#include "tools/render/input/PromisedLength.h"

struct Layout {
    LengthField length;
    int format = 0;     // the type and encoding, as libsndfile's own readers name them
    int rawFormat = 0;  // the audio bytes as libsndfile's raw samples; 0: not ours to read
    int channels = 0, rate = 0;
    std::uint64_t start = 0;  // the file proper's first byte, after any ID3 tags
    std::string refusal;      // what is wrong with the header, where something is

    bool ours() const { return rawFormat != 0 && refusal.empty(); }
    // The length field's place: its type, width, value, what it counts
    // besides the audio, and where the audio starts in the file proper.
    void setLength(LengthField::Kind kind, int bytes, std::uint64_t value, std::uint64_t overhead, std::uint64_t at);
    // libsndfile's `type` and `encoding`, the samples' byte order and
    // whether that is the type's own.
    void setEncoding(int type, int encoding, bool bigEndian, bool ownOrder, int channelCount, int sampleRate);
};

Layout walkHeader(const ReadAt& readAt);

// The walks of each family, from the file proper on, into `l`.
void waveLayout(Layout& l, const Header& header, const unsigned char* head);  // RIFF, RIFX, RF64
void w64Layout(Layout& l, const Header& header);
void aiffLayout(Layout& l, const Header& header, bool aifc);
void cafLayout(Layout& l, const Header& header);
