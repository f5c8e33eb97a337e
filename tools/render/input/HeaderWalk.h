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
};

Layout walkHeader(const ReadAt& readAt);
