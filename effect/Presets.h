// The settings a user starts from, from a touch of air to the most. Every
// place that offers them takes them from here: dav-render compiles this
// table in for --preset, and the LV2 bundle's presets.ttl and the presets'
// entries in manifest.ttl are generated from these lines when CMake
// configures (lv2/CMakeLists.txt reads each line that opens with `{"`: keep
// a preset on one line, its texts free of quotes, its numbers plain).
#pragma once

namespace presets {

struct Preset {
    const char* label;  // what hosts list and --preset takes, in any case
    // The end of its URI, urn:dav:air-exciter#slug, which hosts save in
    // their projects: never change one.
    const char* slug;
    const char* comment;
    double freqHz, amountDb;
};

// Each sets FREQ and AMOUNT only, so that choosing one neither bypasses Dav
// nor leaves it listening.
inline constexpr Preset kPresets[] = {
    {"Touch of air", "touch-of-air", "A hint of sheen on a mix that is nearly there: hard to hear alone, missed when off", 8000.0, -40.0},
    {"Airy vocal", "airy-vocal", "Breath and openness for a dull voice, from above its sibilance", 7000.0, -32.0},
    {"Acoustic sparkle", "acoustic-sparkle", "Strings, acoustic guitar and piano recorded through dark microphones", 6500.0, -28.0},
    {"Dull recording", "dull-recording", "Tape, phone and dark-room recordings that lost their top octave", 5500.0, -24.0},
    {"Most air", "most-air", "All the air Dav can add, from its lowest corner: for the dullest sources, or to hear what it does", 5000.0, -20.0},
};

}  // namespace presets
