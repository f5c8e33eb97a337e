// Measures the air Dav adds at each sample rate against what it adds at
// 44.1 kHz, for pink noise and a drum loop band-limited to 20 kHz (the same
// signal at every rate) with FREQ at 5000, 6500 and 8000 Hz and AMOUNT
// -20 dB. Prints the two tables README shows: the change per third-octave
// band from the corner to 20 kHz, and per rate the added air's power above
// 24 kHz, the loudness it adds and the output's true peak (libebur128's
// measures, as dav-render's summary takes them, in double), the peak also
// for full-scale white noise with AMOUNT full. Given a path, draws the added
// air per third octave at five rates as an SVG picture.
//
// Usage: air_by_rate [SECONDS] [PICTURE.svg]
#include <ebur128.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchModule.h"
#include "host/Host.h"
#include "support/AirMeasurement.h"

namespace {

const double kRates[] = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000, 768000};
const float kFreqs[] = {0.0f, 0.5f, 1.0f};

// Each render on a thread of its own, whose noise generator starts afresh.
air::Render renderFresh(double rate, float freq, float amount, const std::vector<float>& input) {
    air::Render out;
    std::thread([&] {
        Host host;
        auto dav = host.instantiate(benchModule().entry());
        out = air::render(*dav, rate, freq, amount, input);
    }).join();
    return out;
}

air::Render minus(const air::Render& out, const std::vector<float>& input) {
    air::Render added = out;
    for (std::size_t i = 0; i < input.size(); ++i) {
        added.left[i] -= input[i];
        added.right[i] -= input[i];
    }
    return added;
}

// A peak is the top of a noise: a quarter second's scatters by more than
// half a decibel at 44.1 kHz itself from one noise to the next, so peaks are
// compared as means over quarter seconds.
double quarterSecond(double rate) { return std::floor(rate / 4); }

struct Loudness {
    double lufs;
    double truePeakDb;  // the mean of each quarter second's true peak, in dBTP
};

// libebur128's integrated loudness of a stereo signal, fed in double, and
// its true peak (the larger channel's) of each quarter second.
Loudness measureLoudness(const std::vector<float>& left, const std::vector<float>& right, double rate) {
    ebur128_state* meter = ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    const auto window = static_cast<std::size_t>(quarterSecond(rate));
    std::vector<double> frames(2 * window);
    Loudness l{0.0, 0.0};
    std::size_t windows = 0;
    for (std::size_t at = 0; at < left.size(); at += window) {
        const std::size_t n = std::min(window, left.size() - at);
        for (std::size_t i = 0; i < n; ++i) frames[2 * i] = left[at + i], frames[2 * i + 1] = right[at + i];
        ebur128_add_frames_double(meter, frames.data(), n);
        if (n < window) continue;
        double peak = 0.0, channelPeak;
        for (unsigned channel = 0; channel < 2; ++channel)
            if (ebur128_prev_true_peak(meter, channel, &channelPeak) == EBUR128_SUCCESS)
                peak = std::fmax(peak, channelPeak);
        l.truePeakDb += 20.0 * std::log10(peak);
        ++windows;
    }
    l.truePeakDb /= static_cast<double>(windows);
    ebur128_loudness_global(meter, &l.lufs);
    ebur128_destroy(&meter);
    return l;
}

// The same mean of air::truePeak, which interpolates through the spectrum.
double spectralTruePeakDb(const air::Render& out, double rate) {
    const auto window = static_cast<std::size_t>(quarterSecond(rate));
    double sum = 0.0;
    std::size_t windows = 0;
    for (std::size_t at = 0; at + window <= out.left.size(); at += window, ++windows) {
        const air::Render part{{out.left.begin() + at, out.left.begin() + at + window},
                               {out.right.begin() + at, out.right.begin() + at + window}};
        sum += 20.0 * std::log10(air::truePeak(part, rate));
    }
    return sum / static_cast<double>(windows);
}

struct Measured {
    std::vector<air::Band> bands;  // the added air per third octave
    double ultrasonicDb;           // its power above 24 kHz against 5 to 20 kHz
    double addedLu;                // loudness out minus in
    double truePeakDb;             // of the output, per quarter second, libebur128's
    double spectralPeakDb;         // the same, interpolated through the spectrum
};

Measured measure(double rate, float freq, const std::vector<float>& input) {
    const air::Render out = renderFresh(rate, freq, 1.0f, input);
    const air::Render added = minus(out, input);
    Measured m;
    const air::AirSpectra spectra(added, rate);
    m.bands = air::airBands(spectra, freq);
    m.ultrasonicDb = air::ultrasonicDb(spectra);
    const Loudness wet = measureLoudness(out.left, out.right, rate);
    m.addedLu = wet.lufs - measureLoudness(input, input, rate).lufs;
    m.truePeakDb = wet.truePeakDb;
    m.spectralPeakDb = spectralTruePeakDb(out, rate);
    return m;
}

// The nominal name of a third-octave band (6.3 kHz for its centre at
// 6350 Hz).
std::string bandName(double hz) {
    static const char* const nominal[] = {"1",  "1.25", "1.6", "2",  "2.5", "3.15", "4",  "5",
                                          "6.3", "8",   "10",  "12.5", "16", "20",  "25", "31.5",
                                          "40", "50",   "63",  "80",  "100", "125", "160", "200"};
    const long step = std::lround(3.0 * std::log2(hz / 1000.0));
    return std::string(step >= 0 && step < 24 ? nominal[step] : "?") + " kHz";
}

// The added air to pink noise per third octave up to half of each rate.
void drawPicture(const std::string& path, double seconds) {
    const double rates[] = {44100, 48000, 96000, 192000, 768000};
    const char* colours[] = {"#222222", "#1f77b4", "#d62728", "#2ca02c", "#9467bd"};
    const double left = 70, top = 30, width = 600, height = 300;
    const double lowHz = 4500, highHz = 400000, lowDb = -110, highDb = -30;
    auto x = [&](double hz) { return left + width * std::log(hz / lowHz) / std::log(highHz / lowHz); };
    auto y = [&](double level) { return top + height * (highDb - level) / (highDb - lowDb); };
    std::ofstream svg(path);
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='720' height='400' font-family='sans-serif' "
           "font-size='12'>\n<rect width='720' height='400' fill='white'/>\n";
    svg << "<text x='" << left << "' y='18'>Air added to pink noise at -20 dBFS, FREQ 5000 Hz, "
           "AMOUNT -20 dB: level per third octave, dB</text>\n";
    for (double level = lowDb; level <= highDb; level += 10)
        svg << "<line x1='" << left << "' x2='" << left + width << "' y1='" << y(level) << "' y2='" << y(level)
            << "' stroke='#ddd'/><text x='" << left - 8 << "' y='" << y(level) + 4
            << "' text-anchor='end'>" << level << "</text>\n";
    for (double hz : {5040.0, 10079.0, 20159.0, 40317.0, 80635.0, 161270.0, 322540.0})
        svg << "<line x1='" << x(hz) << "' x2='" << x(hz) << "' y1='" << top << "' y2='" << top + height
            << "' stroke='#ddd'/><text x='" << x(hz) << "' y='" << top + height + 16
            << "' text-anchor='middle'>" << (hz < 300000 ? bandName(hz) : "320 kHz") << "</text>\n";
    for (int r = 0; r < 5; ++r) {
        const std::vector<float> input = air::pinkNoise(rates[r], seconds, 5);
        const air::Render added = minus(renderFresh(rates[r], 0.0f, 1.0f, input), input);
        const std::vector<air::Band> bands =
            air::thirdOctaveLevels(air::powerSpectrum(added.left, rates[r]), 5000.0, rates[r] / 2);
        svg << "<polyline fill='none' stroke-width='2' stroke='" << colours[r] << "' points='";
        for (const air::Band& b : bands)
            if (b.centreHz < rates[r] / 2)
                svg << x(b.centreHz) << ',' << y(std::fmax(b.levelDb, lowDb)) << ' ';
        svg << "'/>\n<line x1='" << left + width - 130 << "' x2='" << left + width - 100 << "' y1='"
            << top + 20 + 18 * r << "' y2='" << top + 20 + 18 * r << "' stroke-width='2' stroke='" << colours[r]
            << "'/><text x='" << left + width - 94 << "' y='" << top + 24 + 18 * r << "'>" << rates[r] / 1000
            << " kHz</text>\n";
    }
    svg << "</svg>\n";
}

// The worst of each measure per rate, over both signals (and white noise)
// and every FREQ.
struct Worst {
    explicit Worst(std::size_t rates)
        : band(rates, 0.0), topBand(rates, 0.0), ultrasonic(rates, -1e9), lu(rates, 0.0), luShare(rates, 0.0),
          peak(rates, -1e9), spectralPeak(rates, -1e9), noisePeak(rates, -1e9), noiseSpectralPeak(rates, -1e9),
          pinkLu(rates), table(rates) {}
    std::vector<double> band, topBand, ultrasonic, lu, luShare, peak, spectralPeak, noisePeak, noiseSpectralPeak,
        pinkLu;
    std::vector<std::vector<air::Band>> table;  // pink noise, FREQ 5000 Hz
};

// Pink noise and drums at each FREQ, each rate against 44.1 kHz.
void measureMaterial(double seconds, Worst& worst) {
    for (bool drums : {false, true}) {
        for (float freq : kFreqs) {
            Measured reference{};
            for (std::size_t r = 0; r < std::size(kRates); ++r) {
                const std::vector<float> input =
                    drums ? air::drumLoop(kRates[r], seconds, 11) : air::pinkNoise(kRates[r], seconds, 5);
                Measured m = measure(kRates[r], freq, input);
                if (r == 0) reference = m;
                for (std::size_t b = 0; b < m.bands.size(); ++b) {
                    m.bands[b].levelDb -= reference.bands[b].levelDb;
                    double& band = m.bands[b].centreHz > 19000.0 ? worst.topBand[r] : worst.band[r];
                    band = std::fmax(band, std::fabs(m.bands[b].levelDb));
                }
                worst.ultrasonic[r] = std::fmax(worst.ultrasonic[r], m.ultrasonicDb);
                const double luOff = std::fabs(m.addedLu - reference.addedLu);
                worst.lu[r] = std::fmax(worst.lu[r], luOff);
                worst.luShare[r] = std::fmax(worst.luShare[r], luOff / std::fabs(reference.addedLu));
                worst.peak[r] = std::fmax(worst.peak[r], m.truePeakDb - reference.truePeakDb);
                worst.spectralPeak[r] =
                    std::fmax(worst.spectralPeak[r], m.spectralPeakDb - reference.spectralPeakDb);
                if (!drums && freq == 0.0f) worst.table[r] = m.bands, worst.pinkLu[r] = m.addedLu;
            }
        }
    }
}

// Full-scale white noise, AMOUNT full: the peaks it reaches.
void measureWhiteNoisePeaks(double seconds, Worst& worst) {
    for (float freq : kFreqs) {
        double reference = 0.0, spectralReference = 0.0;
        for (std::size_t r = 0; r < std::size(kRates); ++r) {
            const std::vector<float> input = air::whiteNoise(kRates[r], seconds, 7);
            const air::Render out = renderFresh(kRates[r], freq, 1.0f, input);
            const double peak = measureLoudness(out.left, out.right, kRates[r]).truePeakDb;
            const double spectral = spectralTruePeakDb(out, kRates[r]);
            if (r == 0) reference = peak, spectralReference = spectral;
            worst.noisePeak[r] = std::fmax(worst.noisePeak[r], peak - reference);
            worst.noiseSpectralPeak[r] = std::fmax(worst.noiseSpectralPeak[r], spectral - spectralReference);
        }
    }
}

// How the two measures of a true peak read at 44.1 kHz: the dry white
// noise, and the air alone that Dav adds to it and to pink noise at FREQ
// 8000 Hz, strongest near 22 kHz, where libebur128's interpolator reads low.
void printPeakReadingsAt44100(double seconds) {
    const std::vector<float> white = air::whiteNoise(44100, seconds, 7);
    const std::vector<float> pink = air::pinkNoise(44100, seconds, 5);
    const air::Render whiteAir = minus(renderFresh(44100, 1.0f, 1.0f, white), white);
    const air::Render pinkAir = minus(renderFresh(44100, 1.0f, 1.0f, pink), pink);
    std::printf("True peaks at 44.1 kHz, libebur128 against through the spectrum (dBTP):\n");
    std::printf("  %-34s %6.2f  %6.2f\n", "dry white noise", measureLoudness(white, white, 44100).truePeakDb,
                spectralTruePeakDb({white, white}, 44100));
    std::printf("  %-34s %6.2f  %6.2f\n", "air added to it, FREQ 8000 Hz",
                measureLoudness(whiteAir.left, whiteAir.right, 44100).truePeakDb, spectralTruePeakDb(whiteAir, 44100));
    std::printf("  %-34s %6.2f  %6.2f\n\n", "air added to pink noise, the same",
                measureLoudness(pinkAir.left, pinkAir.right, 44100).truePeakDb, spectralTruePeakDb(pinkAir, 44100));
}

void printBandTable(const Worst& worst) {
    const std::vector<air::Band>& reference = worst.table[0];
    std::printf("| rate | pink noise, FREQ 5000 Hz:");
    for (const air::Band& b : reference) std::printf(" %s |", bandName(b.centreHz).c_str());
    std::printf(" worst band to 16 kHz | worst 20 kHz band |\n|---|");
    for (std::size_t b = 0; b <= reference.size() + 1; ++b) std::printf("---|");
    std::printf("\n");
    for (std::size_t r = 1; r < std::size(kRates); ++r) {
        std::printf("| %g kHz |", kRates[r] / 1000);
        for (const air::Band& b : worst.table[r]) std::printf(" %+.1f dB |", b.levelDb);
        std::printf(" %.2f dB | %.2f dB |\n", worst.band[r], worst.topBand[r]);
    }
}

void printRateTable(const Worst& worst) {
    std::printf("\n| rate | air above 24 kHz against 5 to 20 kHz | loudness added, pink noise, FREQ 5000 Hz "
                "| loudness added, off 44.1 kHz | true peak against 44.1 kHz: pink noise and drums "
                "| full-scale white noise, AMOUNT full |\n|---|---|---|---|---|---|\n");
    for (std::size_t r = 0; r < std::size(kRates); ++r) {
        std::printf("| %g kHz | ", kRates[r] / 1000);
        if (kRates[r] <= 48000)
            std::printf("(none there) | ");
        else
            std::printf("%.1f dB | ", worst.ultrasonic[r]);
        std::printf("%+.3f LU | ", worst.pinkLu[r]);
        if (r == 0)
            std::printf("| | |\n");
        else
            std::printf("%.3f LU (%.1f %%) | %+.2f dB (%+.2f dB) | %+.2f dB (%+.2f dB) |\n", worst.lu[r],
                        100.0 * worst.luShare[r], worst.peak[r], worst.spectralPeak[r], worst.noisePeak[r],
                        worst.noiseSpectralPeak[r]);
    }
    std::printf("\nWorst over both signals (and white noise) and FREQ 5000, 6500 and 8000 Hz. True peaks: the\n"
                "mean of each quarter second's, libebur128's, and in brackets interpolated through the spectrum,\n"
                "which the test holds to 0.5 dB: libebur128 reads the 44.1 kHz reference low (the lines above).\n");
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (!(seconds >= 1.0)) {
        std::fprintf(stderr, "usage: air_by_rate [SECONDS, at least 1] [PICTURE.svg]\n");
        return 2;
    }
    std::printf("Added air against 44.1 kHz, %g s of each signal, AMOUNT -20 dB\n\n", seconds);
    Worst worst(std::size(kRates));
    measureMaterial(seconds, worst);
    measureWhiteNoisePeaks(seconds, worst);
    printPeakReadingsAt44100(seconds);
    printBandTable(worst);
    printRateTable(worst);
    if (argc > 2) {
        drawPicture(argv[2], seconds);
        std::printf("\npicture: %s\n", argv[2]);
    }
    return 0;
}
