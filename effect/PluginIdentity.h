// What every face's host lists the plug-in as: its name and its makers.
// (The VST 2.x face keeps the original design's own names in its record.)
#pragma once

namespace identity {

inline constexpr char kName[] = "Dav";
inline constexpr char kVendor[] = "The Dav authors";

}  // namespace identity
