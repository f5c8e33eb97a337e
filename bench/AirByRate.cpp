// Measures the air Dav adds at each sample rate against what it adds at
// 44.1 kHz, in third-octave bands from the corner to 20 kHz, for pink noise
// and a drum loop band-limited to 20 kHz. Prints the table README shows (the
// change per band for pink noise with the corner at 5 kHz, and the worst band
// over both signals and three corners) and, given a path, draws the added air
// at 44.1, 48 and 96 kHz as an SVG picture.
//
// Usage: air_by_rate [SECONDS] [PICTURE.svg]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchModule.h"
#include "host/Host.h"
#include "support/AirMeasurement.h"

namespace {

const double kRates[] = {48000, 88200, 96000, 192000, 384000};
const float kFreqs[] = {0.0f, 0.5f, 1.0f};

std::vector<air::Band> measure(double rate, float freq, bool drums, double seconds) {
    Host host;
    auto dav = host.instantiate(benchModule().entry());
    const std::vector<float> input =
        drums ? air::drumLoop(rate, seconds, 11) : air::pinkNoise(rate, seconds, 5);
    return air::airBands(air::addedAir(*dav, rate, freq, 1.0f, input), rate, freq);
}

// The nominal name of a third-octave band from 1 to 20 kHz (6.3 kHz for
// its centre at 6350 Hz).
std::string bandName(double hz) {
    static const char* const nominal[] = {"1", "1.25", "1.6", "2",  "2.5",  "3.15", "4",
                                          "5", "6.3",  "8",   "10", "12.5", "16",   "20"};
    const long step = std::lround(3.0 * std::log2(hz / 1000.0));
    return std::string(step >= 0 && step < 14 ? nominal[step] : "?") + " kHz";
}

void drawPicture(const std::string& path, double seconds) {
    const double rates[] = {44100, 48000, 96000};
    const char* colours[] = {"#222222", "#1f77b4", "#d62728"};
    const double left = 70, top = 30, width = 560, height = 300;
    const double lowHz = 4800, highHz = 21000, lowDb = -55, highDb = -35;
    auto x = [&](double hz) { return left + width * std::log(hz / lowHz) / std::log(highHz / lowHz); };
    auto y = [&](double db) { return top + height * (highDb - db) / (highDb - lowDb); };
    std::ofstream svg(path);
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='680' height='400' font-family='sans-serif' "
           "font-size='12'>\n<rect width='680' height='400' fill='white'/>\n";
    svg << "<text x='" << left << "' y='18'>Air added to pink noise at -20 dBFS, FREQ 5000 Hz, "
           "AMOUNT -20 dB: level per third octave, dB</text>\n";
    for (double db = lowDb; db <= highDb; db += 5)
        svg << "<line x1='" << left << "' x2='" << left + width << "' y1='" << y(db) << "' y2='" << y(db)
            << "' stroke='#ddd'/><text x='" << left - 8 << "' y='" << y(db) + 4
            << "' text-anchor='end'>" << db << "</text>\n";
    for (double hz : {5040.0, 6350.0, 8000.0, 10079.0, 12699.0, 16000.0, 20159.0})
        svg << "<line x1='" << x(hz) << "' x2='" << x(hz) << "' y1='" << top << "' y2='" << top + height
            << "' stroke='#ddd'/><text x='" << x(hz) << "' y='" << top + height + 16
            << "' text-anchor='middle'>" << bandName(hz) << "</text>\n";
    for (int r = 0; r < 3; ++r) {
        const std::vector<air::Band> bands = measure(rates[r], 0.0f, false, seconds);
        svg << "<polyline fill='none' stroke-width='2' stroke='" << colours[r] << "' points='";
        for (const air::Band& b : bands) svg << x(b.centreHz) << ',' << y(b.levelDb) << ' ';
        svg << "'/>\n<line x1='" << left + 20 << "' x2='" << left + 50 << "' y1='" << top + 20 + 18 * r
            << "' y2='" << top + 20 + 18 * r << "' stroke-width='2' stroke='" << colours[r]
            << "'/><text x='" << left + 56 << "' y='" << top + 24 + 18 * r << "'>" << rates[r] / 1000
            << " kHz</text>\n";
    }
    svg << "</svg>\n";
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (!(seconds > 0.0)) {
        std::fprintf(stderr, "usage: air_by_rate [SECONDS] [PICTURE.svg]\n");
        return 2;
    }
    std::printf("Added air against 44.1 kHz, %g s of each signal, AMOUNT -20 dB\n\n", seconds);
    // Worst band per rate over both signals and every FREQ.
    std::vector<double> worst(std::size(kRates), 0.0);
    std::vector<std::vector<air::Band>> table;  // pink noise, FREQ 0
    for (bool drums : {false, true}) {
        for (float freq : kFreqs) {
            const std::vector<air::Band> reference = measure(44100, freq, drums, seconds);
            for (std::size_t r = 0; r < std::size(kRates); ++r) {
                std::vector<air::Band> bands = measure(kRates[r], freq, drums, seconds);
                for (std::size_t b = 0; b < bands.size(); ++b) {
                    bands[b].levelDb -= reference[b].levelDb;
                    worst[r] = std::fmax(worst[r], std::fabs(bands[b].levelDb));
                }
                if (!drums && freq == 0.0f) table.push_back(bands);
            }
        }
    }
    std::printf("| rate | pink noise, FREQ 5000 Hz:");
    for (const air::Band& b : table[0]) std::printf(" %s |", bandName(b.centreHz).c_str());
    std::printf(" worst band, pink noise and drums, FREQ 5000, 6500, 8000 Hz |\n|---|");
    for (std::size_t b = 0; b <= table[0].size(); ++b) std::printf("---|");
    std::printf("\n");
    for (std::size_t r = 0; r < std::size(kRates); ++r) {
        std::printf("| %g kHz |", kRates[r] / 1000);
        for (const air::Band& b : table[r]) std::printf(" %+.1f dB |", b.levelDb);
        std::printf(" %.1f dB |\n", worst[r]);
    }
    if (argc > 2) {
        drawPicture(argv[2], seconds);
        std::printf("\npicture: %s\n", argv[2]);
    }
    return 0;
}
