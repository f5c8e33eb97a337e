// What a listener hears Dav add, measured the same way at any sample rate:
// test signals band-limited to 20 kHz (the same signal at every rate, as if
// made at 44.1 kHz and resampled), the added air (output minus input) in
// third-octave bands and above hearing, the loudness it adds and the
// output's peak between samples. Shared by the sample-rate test and the
// measurement under bench/.
#pragma once

#include <cstdint>
#include <vector>

class PluginInstance;

namespace air {

// Pink noise from 20 Hz to 20 kHz at -20 dBFS RMS: every bin has its exact
// pink magnitude and a random phase, so its level in any band is the same at
// every rate.
std::vector<float> pinkNoise(double rate, double seconds, std::uint32_t seed);

// Eighth-note hats, a snare on two and four and a kick on one and three, at
// 120 beats per minute, band-limited to 20 kHz.
std::vector<float> drumLoop(double rate, double seconds, std::uint32_t seed);

// White noise band-limited to 20 kHz at full scale: its 44.1 kHz rendition
// peaks at 1.
std::vector<float> whiteNoise(double rate, double seconds, std::uint32_t seed);

struct Band {
    double centreHz;
    double levelDb;  // mean power in the band, in dB relative to 1
};

// Just above the centre of the nominal 20 kHz third-octave band (1 kHz x
// 2^(13/3), 20158.7 Hz): the top band measured.
constexpr double kTopBandHz = 20160.0;

// A signal's mean power per sample, spread over its spectrum's bins.
struct PowerSpectrum {
    double rate, binHz;
    std::vector<double> bins;
};
PowerSpectrum powerSpectrum(const std::vector<float>& signal, double rate);

// The power from fromHz up to (not including) toHz.
double bandPower(const PowerSpectrum& spectrum, double fromHz, double toHz);

// Third-octave bands (centres 1 kHz x 2^(k/3)) whose centres lie in [fromHz, toHz].
std::vector<Band> thirdOctaveLevels(const PowerSpectrum& spectrum, double fromHz, double toHz);

// Mean power per sample.
double power(const std::vector<float>& signal);

struct Render {
    std::vector<float> left, right;  // per channel
};

// Runs `input` on both channels of a fresh instance at `rate` with the given
// FREQ and AMOUNT (in blocks of 512 frames) and returns the output.
Render render(PluginInstance& dav, double rate, float freq, float amount, const std::vector<float>& input);

// The same, minus the input: what Dav added.
Render addedAir(PluginInstance& dav, double rate, float freq, float amount,
                const std::vector<float>& input);

// The spectra of both channels of what Dav added.
struct AirSpectra {
    AirSpectra(const Render& air, double rate);
    PowerSpectrum left, right;
};

// The added air of both channels in third-octave bands from the corner that
// FREQ shows up to the 20 kHz band, averaged over the channels.
std::vector<Band> airBands(const AirSpectra& air, float freq);

// The added air's power above 24 kHz (where nothing of 44.1 kHz's reaches)
// against its power from 5 to 20 kHz, in dB, both channels together.
double ultrasonicDb(const AirSpectra& air);

// Integrated loudness in LUFS of a stereo signal as ITU-R BS.1770 and EBU
// R 128 define it (K-weighting, 400 ms blocks every 100 ms, gates at
// -70 LUFS and 10 LU below the mean), in double throughout.
double loudness(const Render& stereo, double rate);

// The highest magnitude of either channel between samples too: the
// signal interpolated through its spectrum to at least 192 kHz.
double truePeak(const Render& stereo, double rate);

}  // namespace air
