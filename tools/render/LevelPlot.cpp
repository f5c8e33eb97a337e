/*
 * Draws two averaged spectra into an SVG text held in memory, then writes that text out in one go
 * and commits it. xOf and yOf turn hertz and decibels into picture coordinates for the grid, the
 * corner marker and both curves, which keeps them aligned. The right edge is half the dry signal's
 * sample rate, and the wet curve is drawn on that same axis.
 */
#include "tools/render/LevelPlot.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "tools/render/AtomicFile.h"
#include "tools/render/FrequencyLevels.h"
#include "tools/render/ToolError.h"

namespace {

constexpr double kWidth = 800, kHeight = 480;
constexpr double kLeft = 70, kRight = 20, kTop = 40, kBottom = 50;
constexpr double kMinHz = 20, kTopDb = 0, kBottomDb = -120;

// Equal ratios of frequency take equal widths. With maxHz at 20480, 640 Hz is 5 of 10 octaves up
// from 20 Hz, so x is 70 + 710 * 0.5 = 425. Nothing is clamped here.
double xOf(double hz, double maxHz) {
    return kLeft + (kWidth - kLeft - kRight) * std::log(hz / kMinHz) / std::log(maxHz / kMinHz);
}

// Levels outside 0 to -120 dB are pinned to the edge of the plot. -60 dB is halfway down: 40 + 390
// * 60 / 120 = 235.
double yOf(double db) {
    db = std::min(kTopDb, std::max(kBottomDb, db));
    return kTop + (kHeight - kTop - kBottom) * (kTopDb - db) / (kTopDb - kBottomDb);
}

// Smoothed to a sixth of an octave so the two curves can be told apart.
std::string curve(const FrequencyLevels& s, double maxHz) {
    const std::vector<double> p = s.power();
    std::ostringstream points;
    const double binHz = s.sampleRate() / FrequencyLevels::kSize;
    // Steps of 1/24 octave space the points evenly on the log axis, four to each smoothing window.
    for (double hz = kMinHz; hz <= maxHz; hz *= std::pow(2.0, 1.0 / 24)) {
        // A twelfth of an octave to either side: around 1000 Hz the window runs from about 944 to
        // 1059 Hz.
        const double low = hz * std::pow(2.0, -1.0 / 12), high = hz * std::pow(2.0, 1.0 / 12);
        double sum = 0;
        int count = 0;
        // Truncation can start one bin below the window, which is why the loop tests the lower
        // edge again. Powers are averaged before the logarithm is taken, so this is a mean of
        // energy and not of decibels.
        for (std::size_t k = static_cast<std::size_t>(low / binHz);
             k < p.size() && static_cast<double>(k) * binHz <= high; ++k)
            if (static_cast<double>(k) * binHz >= low) sum += p[k], ++count;
        // Low down the window can be narrower than a bin (18.9 to 21.2 Hz around 20 Hz) and hold
        // none. The nearest bin then stands in, which also avoids dividing by zero.
        if (count == 0) {
            const std::size_t k = std::min(p.size() - 1, static_cast<std::size_t>(hz / binHz + 0.5));
            sum = p[k], count = 1;
        }
        // The tiny offset turns zero power into -300 dB instead of minus infinity, and yOf() then
        // pins it to the bottom edge.
        const double db = 10.0 * std::log10(sum / count + 1e-30);
        points << xOf(hz, maxHz) << ',' << yOf(db) << ' ';
    }
    return points.str();
}

// Makes text fit to stand inside XML. Each input character is looked at once, so the ampersand of
// an inserted entity is not escaped again.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

void writeLevelPlot(const std::string& path, const FrequencyLevels& dry, const FrequencyLevels& wet,
                       double cornerHz, const std::string& title) {
    const double maxHz = dry.sampleRate() / 2;
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\""
        << kHeight << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text x=\"" << kWidth / 2 << "\" y=\"22\" text-anchor=\"middle\" font-size=\"15\">"
        << escaped(title) << "</text>\n";
    for (double db = kTopDb; db >= kBottomDb; db -= 20)
        svg << "<line x1=\"" << kLeft << "\" x2=\"" << kWidth - kRight << "\" y1=\"" << yOf(db)
            << "\" y2=\"" << yOf(db) << "\" stroke=\"#ddd\"/><text x=\"" << kLeft - 6 << "\" y=\""
            << yOf(db) + 4 << "\" text-anchor=\"end\">" << db << " dB</text>\n";
    for (double hz : {20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0}) {
        // The list rises, so the first frequency past the edge ends it: at a sample rate of 16000
        // the last line is 5000 Hz.
        if (hz > maxHz) break;
        const double x = xOf(hz, maxHz);
        svg << "<line x1=\"" << x << "\" x2=\"" << x << "\" y1=\"" << kTop << "\" y2=\""
            << kHeight - kBottom << "\" stroke=\"#ddd\"/><text x=\"" << x << "\" y=\""
            << kHeight - kBottom + 16 << "\" text-anchor=\"middle\">"
            << (hz >= 1000 ? std::to_string(static_cast<int>(hz / 1000)) + "k" : std::to_string(static_cast<int>(hz)))
            << "</text>\n";
    }
    svg << "<text x=\"" << (kLeft + kWidth - kRight) / 2 << "\" y=\"" << kHeight - 12
        << "\" text-anchor=\"middle\">frequency (Hz)</text>\n";
    // xOf() does not clamp, so the corner has to lie between 20 Hz and maxHz to fall inside the
    // axes.
    const double cx = xOf(cornerHz, maxHz);
    svg << "<line x1=\"" << cx << "\" x2=\"" << cx << "\" y1=\"" << kTop << "\" y2=\""
        << kHeight - kBottom << "\" stroke=\"#888\" stroke-dasharray=\"6,4\"/>"
        << "<text x=\"" << cx + 4 << "\" y=\"" << kTop + 14 << "\">corner " << cornerHz
        << " Hz</text>\n";
    svg << "<polyline fill=\"none\" stroke=\"#1f77b4\" stroke-width=\"1.5\" points=\""
        << curve(dry, maxHz) << "\"/>\n"
        << "<polyline fill=\"none\" stroke=\"#d62728\" stroke-width=\"1.5\" points=\""
        << curve(wet, maxHz) << "\"/>\n"
        << "<text x=\"" << kLeft + 12 << "\" y=\"" << kHeight - kBottom - 30
        << "\" fill=\"#1f77b4\">dry (input)</text><text x=\"" << kLeft + 12 << "\" y=\""
        << kHeight - kBottom - 12 << "\" fill=\"#d62728\">wet (with Dav)</text>\n</svg>\n";

    AtomicFile file(path);
    const std::string text = svg.str();
    std::size_t written = 0;
    // write() may take only part of the text, so the loop goes on from what was accepted. A throw
    // here skips commit(), and the destination keeps its old content.
    while (written < text.size()) {
        const ssize_t n = ::write(file.descriptor(), text.data() + written, text.size() - written);
        if (n <= 0) throw ToolError("cannot write '" + path + "'");
        written += static_cast<std::size_t>(n);
    }
    file.commit();
}
