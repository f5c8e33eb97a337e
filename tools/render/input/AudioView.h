// The audio bytes of a header we walked (HeaderWalk.h), as libsndfile's
// virtual I/O reads them to decode raw samples: read from the input in
// order, never seeking. A promised length is given exactly, and then the
// input is done; an open one runs to the end of the input, less what ends
// it (OpenLength.h), whose candidates are held back until the end tells.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/render/input/HeldBytes.h"
#include "tools/render/input/InOrderInput.h"
#include "tools/render/input/PromisedLength.h"

class AudioView {
public:
    // With `open`, the audio runs to the end; `copy` and `copyLength` name
    // the header copy that may end it (OpenLength.h's mayEndIn).
    AudioView(InOrderInput& input, const LengthField& field, bool open, std::string copy = {},
              std::uint64_t copyLength = 0);
    AudioView(const AudioView&) = delete;
    AudioView& operator=(const AudioView&) = delete;

    // Callbacks for sf_open_virtual, whose user data is this.
    static SF_VIRTUAL_IO io();
    // The error met holding bytes back in $TMPDIR (an errno value), or 0.
    int holdError() const { return holdError_; }

private:
    static sf_count_t length(void* user);
    static sf_count_t seek(sf_count_t offset, int whence, void* user);
    static sf_count_t read(void* into, sf_count_t count, void* user);
    static sf_count_t write(const void*, sf_count_t, void*);
    static sf_count_t tell(void* user);

    std::size_t readOpen(unsigned char* into, std::size_t count);
    std::uint64_t releasable() const;
    void scan(bool ended);

    InOrderInput& input_;
    LengthField field_;
    bool open_, tailRule_;
    std::string copy_;
    std::uint64_t copyLength_;
    std::uint64_t at_, end_, scan_;  // the next byte libsndfile reads, the audio's end, the first candidate left
    bool ended_ = false;             // open: the input has ended, and end_ is the audio's
    HeldBytes held_;
    std::vector<unsigned char> block_;
    int holdError_ = 0;
};
