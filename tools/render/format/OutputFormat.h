// The output's format: of the type that -t, the destination's extension or
// the input names, keeping the input's sample format where the type allows
// it.
#pragma once

#include <string>

#include "tools/render/format/FileTypes.h"

class InputAudio;

enum class SampleBits { kInput, k16, k24, k32, kFloat };

// The libsndfile format to write: `type`, with the sample format `bits`
// asks for, or else the input's (`sourceFormat`) or the nearest the type
// holds. Throws ToolError (naming `path`) when the type cannot hold what
// was asked for.
int outputFormat(const FileType& type, SampleBits bits, int sourceFormat, int channels, int sampleRate,
                 bool stream, const std::string& path);

// The format of a render of `input` into `path`: the type `typeGiven` names
// (-t), else the one the path's name does, else, for a stream, the
// input's; its samples as outputFormat() chooses them. Throws ToolError.
int chooseOutputFormat(const std::string& typeGiven, SampleBits bits, const std::string& path, const InputAudio& input,
                       bool stream);
