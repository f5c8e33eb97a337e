// Headers for WAV and AU written to a pipe, where nothing can seek back to
// fill in the length: the length fields hold their largest value, as common
// tools write them, and readers take the data to run until the stream ends.
#pragma once

#include <string>

// The bytes that precede the samples; the samples follow as the libsndfile
// raw format streamRawFormat() names. `subtype` is a libsndfile subtype
// that streamSubtype() accepted. Throws ToolError for what a field cannot
// hold: WAV's byte rate is 32 bits, so 2147483647 Hz fits only at 2 bytes
// a frame or fewer.
std::string wavStreamHeader(int channels, int sampleRate, int subtype);
std::string auStreamHeader(int channels, int sampleRate, int subtype);
int streamRawFormat(int major, int subtype);

// The sample subtype a stream of `major` (WAV or AU) writes for a wanted
// subtype: the same where the type holds it, else 24-bit.
int streamSubtype(int major, int wanted);
