#include "tools/render/format/FileTypes.h"

#include <sndfile.h>

#include "tools/render/LowerCase.h"
#include "tools/render/PathNames.h"
#include "tools/render/ToolError.h"

namespace {

struct NamedType {
    const char* name;
    FileType type;
};

const NamedType kTypes[] = {
    {"wav", {SF_FORMAT_WAV, 0}},   {"flac", {SF_FORMAT_FLAC, 0}},
    {"aiff", {SF_FORMAT_AIFF, 0}}, {"au", {SF_FORMAT_AU, 0}},
    {"caf", {SF_FORMAT_CAF, 0}},   {"w64", {SF_FORMAT_W64, 0}},
    {"rf64", {SF_FORMAT_RF64, 0}}, {"ogg", {SF_FORMAT_OGG, SF_FORMAT_VORBIS}},
    {"opus", {SF_FORMAT_OGG, SF_FORMAT_OPUS}},
};
const NamedType kAliases[] = {
    {"wave", {SF_FORMAT_WAV, 0}}, {"aif", {SF_FORMAT_AIFF, 0}}, {"aifc", {SF_FORMAT_AIFF, 0}},
    {"oga", {SF_FORMAT_OGG, SF_FORMAT_VORBIS}}, {"snd", {SF_FORMAT_AU, 0}},
};

}  // namespace

bool fileTypeNamed(const std::string& name, FileType& type) {
    const std::string wanted = lowered(name);
    for (const auto& t : kTypes)
        if (wanted == t.name) return type = t.type, true;
    for (const auto& t : kAliases)
        if (wanted == t.name) return type = t.type, true;
    return false;
}

bool fileTypeOfPath(const std::string& path, FileType& type) {
    const std::string base = baseNameOf(path);
    const std::size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    return fileTypeNamed(base.substr(dot + 1), type);
}

const char* const* fileTypeNames() {
    static const char* const names[] = {"wav", "flac", "aiff", "au", "caf", "w64", "rf64", "ogg", "opus", nullptr};
    return names;
}

bool streamable(const FileType& type) {
    return type.major == SF_FORMAT_WAV || type.major == SF_FORMAT_AU || type.major == SF_FORMAT_FLAC;
}

FileType outputType(const std::string& typeGiven, const std::string& path, int inputFormat, bool stream) {
    FileType type;
    if (!typeGiven.empty()) {
        if (!fileTypeNamed(typeGiven, type)) throw ToolError("unknown type '" + typeGiven + "'");
    } else if (!fileTypeOfPath(path, type)) {
        if (stream)
            type.major = inputFormat & SF_FORMAT_TYPEMASK;
        else
            throw ToolError("cannot tell the output type from '" + path +
                            "': name it .wav, .flac, .aiff, .au, .caf, .w64, .rf64, .ogg or .opus, or give -t");
    }
    return type;
}
