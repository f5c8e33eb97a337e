// How the tool writes frequencies and levels: one style everywhere.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

// "6.5 kHz", "12 kHz", "44.1 kHz", "800 Hz".
inline std::string frequencyText(double hz) {
    char text[32];
    if (hz >= 1000.0) {
        std::snprintf(text, sizeof text, "%.3f", hz / 1000.0);
        std::string t = text;
        while (t.back() == '0') t.pop_back();
        if (t.back() == '.') t.pop_back();
        return t + " kHz";
    }
    std::snprintf(text, sizeof text, "%.0f Hz", hz);
    return text;
}

// A linear peak in dBFS, "-6.0 dBFS", or "silent".
inline std::string peakText(double linear) {
    if (!(linear > 0.0)) return "silent";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dBFS", 20.0 * std::log10(linear));
    return text;
}
