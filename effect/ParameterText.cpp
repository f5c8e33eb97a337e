#include "effect/ParameterText.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "effect/ParameterUnits.h"

namespace parametertext {
namespace {

// Tenths as "-26.0", or as "6500" where `bareWhole` and the tenth is 0; of
// a value held to its range, so at most six characters. to_chars, unlike
// printf, ignores the locale: a host that set a decimal comma for its own
// texts still gets these (and from_chars, unlike strtod, reads them back).
Text tenthsText(long tenths, bool bareWhole) {
    Text text{};
    char* at = text.chars;
    char* const end = text.chars + sizeof text.chars - 1;
    if (tenths < 0) *at++ = '-', tenths = -tenths;
    at = std::to_chars(at, end, tenths / 10).ptr;
    if (!bareWhole || tenths % 10 != 0) {
        *at++ = '.';
        *at++ = static_cast<char>('0' + tenths % 10);
    }
    *at = 0;
    return text;
}

long tenthsOf(float x) { return std::lround(static_cast<double>(x) * 10.0); }

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowered(x) == lowered(y);
           });
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a number that from_chars found too far from 1 for a double is too
// large rather than too small: whether the place of its first digit other
// than 0, with its exponent, is 10^0 or above. `number` is what from_chars
// read: [-]digits[.digits][e[sign]digits], with a digit other than 0.
bool beyondOne(std::string_view number) {
    std::size_t i = !number.empty() && number.front() == '-' ? 1 : 0;
    long long place = 0;
    bool found = false;
    for (; i < number.size() && isDigit(number[i]); ++i) {
        if (found) ++place;
        found = found || number[i] != '0';
    }
    if (i < number.size() && number[i] == '.')
        for (++i; i < number.size() && isDigit(number[i]); ++i)
            if (!found) --place, found = number[i] != '0';
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        const bool negative = i < number.size() && number[i] == '-';
        if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
        // Beyond this, any exponent outweighs every digit a text can hold.
        constexpr long long kFar = 1LL << 50;
        long long exponent = 0;
        for (; i < number.size() && isDigit(number[i]); ++i)
            exponent = std::min(exponent * 10 + (number[i] - '0'), kFar);
        place += negative ? -exponent : exponent;
    }
    return place >= 0;
}

struct Reading {
    double number;          // an infinity only where the text says "inf"
    std::string_view unit;  // what follows it, without its spaces
};

// The number a trimmed text opens with, and what follows it. A number too
// large for a double reads as the largest, one too small as 0.
std::optional<Reading> read(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    double number = 0.0;
    const auto [stop, error] = std::from_chars(begin, end, number);
    if (error == std::errc::invalid_argument) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        const std::string_view digits(begin, static_cast<std::size_t>(stop - begin));
        number = beyondOne(digits) ? DBL_MAX : 0.0;
        if (digits.front() == '-') number = -number;
    }
    return Reading{number, trimmed(std::string_view(stop, static_cast<std::size_t>(end - stop)))};
}

// A finite double as the float a control carries, never converting one no
// float holds.
float asControl(double x) {
    constexpr double kLargest = FLT_MAX;
    return static_cast<float>(std::clamp(x, -kLargest, kLargest));
}

}  // namespace

Text freqText(float hz) { return tenthsText(tenthsOf(units::freqHzInRange(hz)), true); }

Text amountText(float db) {
    const float level = units::amountDbInRange(db);
    if (units::amountValueForDb(level) == 0.0f) {
        Text off{};
        std::memcpy(off.chars, "off", sizeof "off");
        return off;
    }
    // A level that is not off never shows as the bottom's own "-70.0",
    // which typed back would be off: it shows the next tenth up.
    const long bottom = tenthsOf(static_cast<float>(units::kAmountOffDb));
    return tenthsText(std::max(tenthsOf(level), bottom + 1), false);
}

std::optional<float> parseFreq(std::string_view text) {
    const std::optional<Reading> r = read(trimmed(text));
    if (!r || !std::isfinite(r->number)) return std::nullopt;
    const std::string_view hz = units::kFreq.unit;
    double number = r->number;
    if (r->unit.size() == hz.size() + 1 && lowered(r->unit.front()) == 'k' && sameNoCase(r->unit.substr(1), hz))
        number *= 1000.0;  // past the largest double this is an infinity, held like any
    else if (!r->unit.empty() && !sameNoCase(r->unit, hz))
        return std::nullopt;
    return units::freqHzInRange(asControl(number));
}

std::optional<float> parseAmount(std::string_view text) {
    const std::string_view t = trimmed(text), db = units::kAmount.unit;
    const float off = static_cast<float>(units::kAmountOffDb);
    if (sameNoCase(t, "off")) return off;
    // "-oo" is how the VST 2.x face and dav-render write minus infinity.
    if (t.size() >= 3 && t.substr(0, 3) == "-oo") {
        const std::string_view unit = trimmed(t.substr(3));
        return unit.empty() || sameNoCase(unit, db) ? std::optional<float>(off) : std::nullopt;
    }
    const std::optional<Reading> r = read(t);
    if (!r || std::isnan(r->number) || r->number == HUGE_VAL) return std::nullopt;
    if (!r->unit.empty() && !sameNoCase(r->unit, db)) return std::nullopt;
    return units::amountDbInRange(asControl(r->number));
}

bool isWord(std::string_view text, std::string_view word) { return sameNoCase(trimmed(text), word); }

}  // namespace parametertext
