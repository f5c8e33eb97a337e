// The streams our CLAP host saves and loads a plug-in's state through: in
// memory, moving at most `chunk` bytes a call (as a host may), and, for a
// test, failing at a given byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "clap/ClapState.h"

class ClapInputStream {
public:
    explicit ClapInputStream(std::vector<std::uint8_t> bytes, std::size_t chunk = SIZE_MAX,
                             std::size_t failAt = SIZE_MAX);
    const dav::clap::InputStream* stream() const { return &stream_; }
    std::size_t position() const { return at_; }

private:
    dav::clap::InputStream stream_;
    std::vector<std::uint8_t> bytes_;
    std::size_t chunk_, failAt_, at_ = 0;
};

class ClapOutputStream {
public:
    explicit ClapOutputStream(std::size_t chunk = SIZE_MAX, std::size_t failAt = SIZE_MAX);
    const dav::clap::OutputStream* stream() const { return &stream_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    dav::clap::OutputStream stream_;
    std::vector<std::uint8_t> bytes_;
    std::size_t chunk_, failAt_;
};
