// The VST 3 face's state: the record every face saves (effect/
// StateRecord.h), moved through a host's IBStream.
#pragma once

#include <optional>

#include "effect/StateRecord.h"
#include "vst3/Vst3Base.h"

namespace dav::vst3face {

using staterecord::decode;
using staterecord::encode;
using staterecord::kRecordBytes;
using staterecord::kRecordVersion;
using staterecord::Record;
using staterecord::Setting;

// Through the stream's own read and write, each of which may move fewer
// bytes than asked: read takes everything up to one byte past a record, to
// tell a long stream; false where the stream fails or refuses.
std::optional<Setting> readRecord(vst3::IBStream& stream);
bool writeRecord(vst3::IBStream& stream, const Setting& setting);

}  // namespace dav::vst3face
