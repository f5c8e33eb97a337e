#include "tools/render/measure/LevelPlot.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "tools/render/measure/FrequencyLevels.h"
#include "tools/render/measure/Units.h"

namespace {

constexpr double kWidth = 800, kHeight = 500;
constexpr double kLeft = 70, kRight = 20, kTop = 62, kBottom = 50;
constexpr double kTopDb = 0, kBottomDb = -140;
constexpr double kBandOctaves = 1.0 / 6, kStepOctaves = 1.0 / 24;

struct Axis {
    double minHz, maxHz;
    double x(double hz) const {
        return kLeft + (kWidth - kLeft - kRight) * std::log(hz / minHz) / std::log(maxHz / minHz);
    }
};

double yOf(double db) {
    db = std::min(kTopDb, std::max(kBottomDb, db));
    return kTop + (kHeight - kTop - kBottom) * (kTopDb - db) / (kTopDb - kBottomDb);
}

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

std::vector<double> centres(const Axis& axis) {
    std::vector<double> c;
    for (double hz = axis.minHz; hz <= axis.maxHz * (1 + 1e-9); hz *= std::pow(2.0, kStepOctaves)) c.push_back(hz);
    return c;
}

std::string curve(const FrequencyLevels& s, const Axis& axis) {
    const std::vector<double> at = centres(axis);
    const std::vector<double> levels =
        fractionalOctaveLevels(s.power(), s.sampleRate() / FrequencyLevels::kSize, at, kBandOctaves);
    std::ostringstream points;
    for (std::size_t i = 0; i < at.size(); ++i)
        points << axis.x(at[i]) << ',' << yOf(10.0 * std::log10(levels[i] + 1e-30)) << ' ';
    return points.str();
}

}  // namespace

std::vector<double> fractionalOctaveLevels(const std::vector<double>& power, double binHz,
                                           const std::vector<double>& centres, double octaves) {
    std::vector<double> levels(centres.size(), 0.0);
    if (power.size() < 2) return levels;
    // cumulative[k]: the power below bin k's centre, bins joined by straight lines.
    std::vector<double> cumulative(power.size(), 0.0);
    for (std::size_t k = 1; k < power.size(); ++k)
        cumulative[k] = cumulative[k - 1] + 0.5 * (power[k - 1] + power[k]);
    const double top = static_cast<double>(power.size() - 1);
    const auto below = [&](double hz) {
        const double position = std::min(top, std::max(0.0, hz / binHz));
        const std::size_t k = std::min(power.size() - 2, static_cast<std::size_t>(position));
        const double t = position - static_cast<double>(k);
        return cumulative[k] + power[k] * t + 0.5 * (power[k + 1] - power[k]) * t * t;
    };
    const double half = std::pow(2.0, octaves / 2);
    for (std::size_t i = 0; i < centres.size(); ++i)
        levels[i] = std::max(0.0, below(centres[i] * half) - below(centres[i] / half));
    return levels;
}

std::string levelPlotSvg(const FrequencyLevels& dry, const FrequencyLevels& wet, const FrequencyLevels& air,
                         const PlotSettings& settings) {
    const double rate = dry.sampleRate();
    const Axis axis{std::min(20.0, rate / 200), rate / 2};
    const double plotBottom = kHeight - kBottom, plotRight = kWidth - kRight;
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
        << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text x=\"" << kWidth / 2 << "\" y=\"22\" text-anchor=\"middle\" font-size=\"15\">Dav: "
        << escaped(settings.title) << "</text>\n";
    std::string subtitle = settings.settings.empty() ? "" : settings.settings + ", ";
    subtitle += "sample rate " + frequencyText(rate);
    svg << "<text x=\"" << kWidth / 2 << "\" y=\"42\" text-anchor=\"middle\">" << escaped(subtitle)
        << "</text>\n";

    for (double db = kTopDb; db >= kBottomDb; db -= 20)
        svg << "<line x1=\"" << kLeft << "\" x2=\"" << plotRight << "\" y1=\"" << yOf(db) << "\" y2=\""
            << yOf(db) << "\" stroke=\"#ddd\"/><text x=\"" << kLeft - 6 << "\" y=\"" << yOf(db) + 4
            << "\" text-anchor=\"end\">" << db << "</text>\n";
    svg << "<text transform=\"translate(16," << (kTop + plotBottom) / 2
        << ") rotate(-90)\" text-anchor=\"middle\">dB per 1/6 octave, re full scale (mean square 1)</text>\n";
    for (double hz : {10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0, 50000.0}) {
        if (hz < axis.minHz || hz > axis.maxHz) continue;
        const double x = axis.x(hz);
        svg << "<line x1=\"" << x << "\" x2=\"" << x << "\" y1=\"" << kTop << "\" y2=\"" << plotBottom
            << "\" stroke=\"#ddd\"/><text x=\"" << x << "\" y=\"" << plotBottom + 16
            << "\" text-anchor=\"middle\">"
            << (hz >= 1000 ? std::to_string(static_cast<int>(hz / 1000)) + "k" : std::to_string(static_cast<int>(hz)))
            << "</text>\n";
    }
    svg << "<text x=\"" << (kLeft + plotRight) / 2 << "\" y=\"" << kHeight - 12
        << "\" text-anchor=\"middle\">frequency (Hz)</text>\n";

    if (settings.cornerHz > 0) {
        if (settings.cornerHz < axis.maxHz) {
            const double cx = axis.x(settings.cornerHz);
            svg << "<line x1=\"" << cx << "\" x2=\"" << cx << "\" y1=\"" << kTop << "\" y2=\"" << plotBottom
                << "\" stroke=\"#888\" stroke-dasharray=\"6,4\"/><text x=\"" << cx - 4 << "\" y=\"" << kTop + 14
                << "\" text-anchor=\"end\">corner " << frequencyText(settings.cornerHz) << "</text>\n";
        } else {
            svg << "<text x=\"" << plotRight - 4 << "\" y=\"" << kTop + 14 << "\" text-anchor=\"end\">corner "
                << frequencyText(settings.cornerHz) << " lies above half the rate ("
                << frequencyText(axis.maxHz) << ")</text>\n";
        }
    }

    struct Line {
        const FrequencyLevels* levels;
        const char* colour;
        const char* label;
    };
    const Line lines[] = {{&dry, "#1f77b4", "dry (input)"},
                          {&wet, "#d62728", "wet (with Dav)"},
                          {&air, "#2ca02c", "added air (wet minus dry)"}};
    if (dry.power().empty()) {
        svg << "<text x=\"" << (kLeft + plotRight) / 2 << "\" y=\"" << (kTop + plotBottom) / 2
            << "\" text-anchor=\"middle\">no audio to measure</text>\n";
    } else {
        for (const Line& l : lines)
            svg << "<polyline fill=\"none\" stroke=\"" << l.colour << "\" stroke-width=\"1.5\" points=\""
                << curve(*l.levels, axis) << "\"/>\n";
    }
    double y = plotBottom - 3 * 18 - 4;
    svg << "<rect x=\"" << kLeft + 8 << "\" y=\"" << y - 12 << "\" width=\"210\" height=\"" << 3 * 18 + 6
        << "\" fill=\"white\" stroke=\"#ccc\"/>\n";
    for (const Line& l : lines) {
        svg << "<line x1=\"" << kLeft + 16 << "\" x2=\"" << kLeft + 44 << "\" y1=\"" << y - 4 << "\" y2=\""
            << y - 4 << "\" stroke=\"" << l.colour << "\" stroke-width=\"2\"/><text x=\"" << kLeft + 52
            << "\" y=\"" << y << "\">" << l.label << "</text>\n";
        y += 18;
    }
    svg << "</svg>\n";
    return svg.str();
}
