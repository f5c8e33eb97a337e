// The output's format: of its type (FileTypes.h), keeping the input's
// sample format where the type allows it.
#pragma once

#include <string>

#include "tools/render/format/FileTypes.h"

enum class SampleBits { kInput, k16, k24, k32, kFloat };

// The libsndfile format to write: `type`, with the sample format `bits`
// asks for, or else the input's (`sourceFormat`) or the nearest the type
// holds. Throws ToolError (naming `path`) when the type cannot hold what
// was asked for.
int outputFormat(const FileType& type, SampleBits bits, int sourceFormat, int channels, int sampleRate,
                 bool stream, const std::string& path);
