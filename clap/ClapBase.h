// The CLAP interface as Dav's CLAP face and our own CLAP host use it,
// declared by us from public facts: the interface headers of the public
// repository free-audio/clap on GitHub (version.h names release 1.2.1:
// include/clap/version.h at commit f350abde5934, entry.h and
// universal-plugin-id.h at df8f16c69ba1, plugin.h at 56fa0195aaf4, host.h at
// 065d685d4e96, events.h at 4c7a1efdcd5f, process.h, audio-buffer.h,
// ext/state.h, ext/latency.h and ext/tail.h at c583567588a9, stream.h and
// the earlier drafts (ext/draft/preset-load.h, factory/draft/
// preset-discovery.h) at 41964fa3f44f, ext/params.h at 63579c8dc25a,
// ext/audio-ports.h and ext/preset-load.h at 463a972f728e,
// ext/audio-ports-config.h at 4e7622d20751, factory/plugin-factory.h at
// 18c4c37f1957, factory/preset-discovery.h and timestamp.h at 897dac406485,
// string-sizes.h at e480d7d45252, id.h at 973c5d437f47, private/macros.h at
// e661d1caa56d, plugin-features.h at 800b1c45dbc4). No text or code of
// theirs is copied here; the names kept are the interface's own strings and
// values, which a host and a plug-in must agree on.
//
// CLAP is a C interface: every record below is a plain struct laid out as a
// C compiler lays out the same members (no packing is stated), and every
// operation a function pointer taking the record it belongs to first. The
// calling convention is C's own, written out on Windows (__cdecl), which
// only 32-bit x86 tells apart. A text is UTF-8, ended by a NUL.
//
// This header: the version, identifiers and text capacities every other
// header builds on.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define DAV_CLAP_CALL __cdecl
#else
#define DAV_CLAP_CALL
#endif

namespace dav::clap {

struct Version {
    std::uint32_t major, minor, revision;
};

// The release these declarations follow, which Dav reports as its own.
inline constexpr Version kVersion{1, 2, 1};

// Releases before 1 were drafts whose records differ: neither side takes one.
constexpr bool compatible(const Version& v) { return v.major >= 1; }

using Id = std::uint32_t;
inline constexpr Id kInvalidId = 0xFFFFFFFFu;

// What a fixed text field holds, its NUL included: a name a user reads, and
// a path through a hierarchy (a parameter's module).
inline constexpr std::uint32_t kNameSize = 256;
inline constexpr std::uint32_t kPathSize = 1024;

}  // namespace dav::clap
