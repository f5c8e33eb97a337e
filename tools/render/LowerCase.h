// Names the user types in any case (types, extensions, units), compared in
// one: ASCII only, as every name the tool knows is.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

inline std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}
