// The name a slip most likely meant, for "did you mean" hints: the known
// name fewest single-character edits away (Levenshtein distance), compared
// in one case, when it is close enough to be a slip rather than another
// word: at most a third of its length, and at least 2, edits away.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "tools/render/LowerCase.h"

inline std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "" when no name is close.
inline std::string nearestName(const std::string& typed, const std::vector<std::string>& names) {
    std::string best;
    std::size_t bestDistance = std::string::npos;
    for (const std::string& name : names) {
        const std::size_t d = editDistance(lowered(typed), lowered(name));
        if (d < bestDistance && d <= std::max<std::size_t>(2, name.size() / 3)) best = name, bestDistance = d;
    }
    return best;
}
