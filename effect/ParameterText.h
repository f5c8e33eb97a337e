// FREQ and AMOUNT as text, for a face whose host shows a parameter's value
// as a string and lets the user type one (the unit is shown apart, so it is
// left out here), and the text a user types taken back.
//
// FREQ: hertz to a tenth, rounded to nearest, the ".0" of a whole number
// left off: "6500", "5321.7", as dav-render's report writes a corner. Not
// whole hertz: a host's automation lands between them, and a text typed
// back should move the corner by no more than a user can read (here half a
// tenth; every tenth comes back as the very parameter it was shown from).
// The VST 2.x face keeps the original design's whole hertz, truncated, in
// its eight characters.
// AMOUNT: dB to a tenth, always with its decimal, "-26.0"; "off" at the
// bottom (-70 dB and below), where Dav adds nothing. A level just above it
// shows as "-70.0", since Dav still adds a little there.
//
// A text is of a value held to its range, as the faces hold their controls
// (NaN: the default), and reads the same under every locale. Taking one
// back accepts spaces around it, a number (with a "+", an exponent, or none
// of a decimal point), then the unit in any case ("Hz", "kHz", "dB") or
// none; AMOUNT also takes "off", "-inf" and "-oo". A number past the range,
// however far, is held to it. Anything else, NaN and other infinities too,
// is refused with an empty result. Nothing here allocates or throws, so any
// thread may call it.
#pragma once

#include <optional>
#include <string_view>

namespace parametertext {

// A value's text: at most a few characters and the NUL.
struct Text {
    char chars[12];
    const char* c_str() const { return chars; }
};

Text freqText(float hz);
Text amountText(float db);

// The value in the control's units, held to its range (off is
// units::kAmountOffDb); empty where the text is none a user would mean as
// a value.
std::optional<float> parseFreq(std::string_view text);
std::optional<float> parseAmount(std::string_view text);

// Whether a typed text is `word` (a switch's "on", a preset's name): spaces
// around it left out, letters in any case.
bool isWord(std::string_view text, std::string_view word);

}  // namespace parametertext
