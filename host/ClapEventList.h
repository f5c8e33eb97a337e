// A block's input events as our CLAP host hands them over: parameter values
// at sample offsets, held in a fixed array so that filling and reading the
// list allocates nothing on the audio thread. Events are kept in the order
// added (a host sorts them by offset; a test may not, to see what a
// careless host gets), and other kinds of event may be added as raw
// headers, for a plug-in to skip. The output list takes and counts what a
// plug-in pushes, and keeps nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "clap/ClapEvents.h"

class ClapEventList {
public:
    static constexpr std::size_t kMostEvents = 256;

    ClapEventList();
    ClapEventList(const ClapEventList&) = delete;
    ClapEventList& operator=(const ClapEventList&) = delete;

    void clear() { count_ = 0; }
    // False when the list is full.
    bool addValue(dav::clap::Id param, std::uint32_t time, double value);
    // Any event whose header says what it is: copied whole, up to the size
    // of a parameter's value event.
    bool addRaw(const dav::clap::EventHeader& header, const void* whole);
    std::size_t size() const { return count_; }
    // How many times the plug-in read the list's events or its size.
    std::size_t reads() const { return reads_; }

    const dav::clap::InputEvents* input() const { return &input_; }

private:
    union Slot {
        dav::clap::EventHeader header;
        dav::clap::EventParamValue value;
    };

    dav::clap::InputEvents input_;
    Slot slots_[kMostEvents];
    std::size_t count_ = 0;
    mutable std::size_t reads_ = 0;
};

class ClapOutputList {
public:
    ClapOutputList();
    const dav::clap::OutputEvents* output() const { return &output_; }
    std::size_t pushed() const { return pushed_; }

private:
    dav::clap::OutputEvents output_;
    std::size_t pushed_ = 0;
};
