// The file types a user names, by -t or by a file's extension, as
// libsndfile's major formats, and the output's type among them.
#pragma once

#include <string>

// A type named by -t (wav, flac, aiff, au, caf, w64, rf64, ogg, opus) or by a
// file's extension: the libsndfile major format, and the subtype the type
// always uses (Vorbis, Opus) or 0. False for a name no type has.
struct FileType {
    int major = 0;
    int fixedSubtype = 0;
};
bool fileTypeNamed(const std::string& name, FileType& type);
bool fileTypeOfPath(const std::string& path, FileType& type);
// The type names -t takes, and those a stream can carry.
const char* const* fileTypeNames();
bool streamable(const FileType& type);

// The output's type: the one -t names (`typeGiven`, or empty), else the one
// the output's name does, else, for a stream, the input's (of the
// libsndfile format `inputFormat`). Throws ToolError where none is named.
FileType outputType(const std::string& typeGiven, const std::string& path, int inputFormat, bool stream);
