// The audio bytes of a header we walked (HeaderWalk.h), as libsndfile's
// virtual I/O reads them to decode raw samples, from the input in order:
// a promised length exactly, and then the input is done; an open one to
// the end of the input, less what ends it (OpenLength.h). The bytes that
// may yet prove to be such an end are held back until the input tells: in
// memory up to kInMemory, in $TMPDIR beyond, no further than a candidate
// reaches.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/render/input/InOrderInput.h"
#include "tools/render/input/PromisedLength.h"

class AudioView {
public:
    // With `open`, to the end; `copy` and `copyLength`: a header copy that may end it.
    AudioView(InOrderInput& input, const LengthField& field, bool open, std::string copy, std::uint64_t copyLength);
    ~AudioView();
    AudioView(const AudioView&) = delete;
    AudioView& operator=(const AudioView&) = delete;

    // libsndfile's virtual I/O (VirtualIo.h): read in order, seeking only where it stands.
    sf_count_t length() const;
    sf_count_t seek(sf_count_t offset, int whence) const;
    sf_count_t read(void* into, sf_count_t count);
    sf_count_t tell() const { return static_cast<sf_count_t>(at_ - field_.dataStart); }
    int holdError() const { return holdError_; }  // what $TMPDIR met (an errno value), or 0

private:
    static constexpr std::size_t kInMemory = 64 * 1024;
    std::size_t readOpen(unsigned char* into, std::size_t count);
    void scan(bool ended);  // moves scan_ to the first place the input may still end in what is not audio
    bool hold(const unsigned char* data, std::size_t size);
    bool peek(std::uint64_t at, unsigned char* into, std::size_t size) const;
    void release(std::uint64_t at);

    InOrderInput& input_;
    LengthField field_;
    bool open_, tailRule_;
    std::string copy_;
    std::uint64_t copyLength_;
    std::uint64_t at_, end_, scan_;  // the next byte given, the audio's end, the first candidate left
    bool ended_ = false;             // open: the input has ended, and end_ is known
    // The bytes held, from from_ to held_: in memory_, or in file_ from fileStart_ on.
    std::uint64_t from_, held_, fileStart_ = 0;
    std::vector<unsigned char> memory_, block_;
    int file_ = -1, holdError_ = 0;
};
