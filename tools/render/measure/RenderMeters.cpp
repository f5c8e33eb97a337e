#include "tools/render/measure/RenderMeters.h"

#include <limits>

#include "tools/render/format/SoundFormat.h"

namespace {

constexpr double kNotApplicable = std::numeric_limits<double>::quiet_NaN();

BandLevels bandsOf(const FrequencyLevels& s, double cornerHz) {
    const double nyquist = s.sampleRate() / 2;
    const auto band = [&](double low, double high) {
        if (low >= nyquist || s.power().empty()) return kNotApplicable;
        return s.bandLevelDb(low, high);
    };
    return {band(0, cornerHz), band(cornerHz, 12000), band(12000, s.sampleRate())};
}

// Feeds each channel of interleaved audio to a spectrum.
void addChannels(FrequencyLevels& levels, const float* interleaved, std::size_t frames, int channels,
                 std::vector<float>& scratch) {
    scratch.resize(frames);
    for (int c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < frames; ++i) scratch[i] = interleaved[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
        levels.add(c, scratch.data(), frames);
    }
}

}  // namespace

RenderMeters::RenderMeters(const RenderSettings& settings, bool spectra, int channels, int rate, int outputFormat)
    : channels_(channels), clips_(integerBitsOf(outputFormat) > 0), out_(integerBitsOf(outputFormat)) {
    if (settings.measure) {
        // The input's and the output's loudness side by side, their filters'
        // chains overlapping: about as long as the true peak takes.
        loudness_.reset(new Loudness(channels, rate, 2));
        meters_.push_back([this](const MeteredChunk& c) {
            const float* both[2] = {c.dry, c.wet};
            loudness_->add(both, c.frames);
        });
    }
    if (settings.measure && (settings.truePeak || settings.airOnly)) {
        if (settings.truePeak) truePeak_.reset(new TruePeak(channels, rate));
        if (settings.airOnly) outLoudness_.reset(new Loudness(channels, rate));
        meters_.push_back([this](const MeteredChunk& c) {
            if (truePeak_) truePeak_->add(c.written, c.frames);
            if (outLoudness_) outLoudness_->add(c.written, c.frames);
        });
    }
    if (spectra) {
        drySpectrum_.reset(new FrequencyLevels(rate, channels));
        wetSpectrum_.reset(new FrequencyLevels(rate, channels));
        airSpectrum_.reset(new FrequencyLevels(rate, channels));
        meters_.push_back([this](const MeteredChunk& c) {
            addChannels(*drySpectrum_, c.dry, c.frames, channels_, scratch_);
            addChannels(*wetSpectrum_, c.wet, c.frames, channels_, scratch_);
            addChannels(*airSpectrum_, c.air, c.frames, channels_, scratch_);
        });
    }
}

void RenderMeters::finish(RenderReport& report) {
    report.peakIn = in_.peak;
    report.peakOut = out_.peak;
    report.clipped = clips_ ? out_.clipped : -1;
    report.nonFinite = out_.nonFinite;
    report.hugeIn = in_.huge;
    if (truePeak_) report.truePeakOut = truePeak_->linear();
    if (loudness_) {
        report.measured = true;
        report.lufsIn = loudness_->lufs(0);
        report.lufsWet = loudness_->lufs(1);
        report.lufsOut = outLoudness_ ? outLoudness_->lufs() : report.lufsWet;
    }
    if (drySpectrum_) {
        for (auto* levels : {drySpectrum_.get(), wetSpectrum_.get(), airSpectrum_.get()}) levels->finish();
        report.analysed = true;
        report.dry = bandsOf(*drySpectrum_, report.cornerHz);
        report.wet = bandsOf(*wetSpectrum_, report.cornerHz);
    }
}

std::string RenderMeters::plot(const PlotSettings& about) const {
    return levelPlotSvg(*drySpectrum_, *wetSpectrum_, *airSpectrum_, about);
}
