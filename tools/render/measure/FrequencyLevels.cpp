#include "tools/render/measure/FrequencyLevels.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <limits>

FrequencyLevels::FrequencyLevels(double sampleRate, int channels)
    : sampleRate_(sampleRate),
      window_(kSize),
      frame_(kSize),
      sum_(kSize / 2 + 1),
      fill_(static_cast<std::size_t>(channels), std::vector<double>(kSize)),
      filled_(static_cast<std::size_t>(channels), 0) {
    for (std::size_t i = 0; i < kSize; ++i) {
        window_[i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / kSize);
        windowPower_ += window_[i] * window_[i];
    }
    auto* out = fftw_alloc_complex(kSize / 2 + 1);
    output_ = out;
    plan_ = fftw_plan_dft_r2c_1d(static_cast<int>(kSize), frame_.data(), out, FFTW_ESTIMATE);
}

FrequencyLevels::~FrequencyLevels() {
    fftw_destroy_plan(static_cast<fftw_plan>(plan_));
    fftw_free(output_);
}

void FrequencyLevels::add(int channel, const float* samples, std::size_t count) {
    std::vector<double>& fill = fill_[static_cast<std::size_t>(channel)];
    std::size_t& filled = filled_[static_cast<std::size_t>(channel)];
    for (std::size_t i = 0; i < count; ++i) {
        fill[filled++] = samples[i];
        if (filled == kSize) {
            analyse(fill, window_);
            // Half overlap: the second half starts the next window.
            std::copy(fill.begin() + kSize / 2, fill.end(), fill.begin());
            filled = kSize / 2;
        }
    }
}

void FrequencyLevels::finish() {
    if (frames_ > 0 || filled_.empty() || filled_[0] == 0) return;
    const std::size_t n = filled_[0];
    // A Hann window spanning the n samples (never zero at either end, so
    // that even one sample is measured), the rest zero.
    std::vector<double> window(kSize, 0.0);
    windowPower_ = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        window[i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i + 1) / static_cast<double>(n + 1));
        windowPower_ += window[i] * window[i];
    }
    for (std::size_t c = 0; c < fill_.size(); ++c) {
        std::fill(fill_[c].begin() + static_cast<std::ptrdiff_t>(filled_[c]), fill_[c].end(), 0.0);
        analyse(fill_[c], window);
        filled_[c] = 0;
    }
}

void FrequencyLevels::analyse(const std::vector<double>& samples, const std::vector<double>& window) {
    for (std::size_t i = 0; i < kSize; ++i) frame_[i] = samples[i] * window[i];
    fftw_execute(static_cast<fftw_plan>(plan_));
    const auto* out = static_cast<const fftw_complex*>(output_);
    for (std::size_t k = 0; k < sum_.size(); ++k)
        sum_[k] += out[k][0] * out[k][0] + out[k][1] * out[k][1];
    ++frames_;
}

std::vector<double> FrequencyLevels::power() const {
    if (frames_ == 0) return {};
    std::vector<double> p(sum_.size());
    // Parseval with the window's energy: a one-sided spectrum whose bins add
    // up to the mean square.
    const double scale = 1.0 / (static_cast<double>(frames_) * windowPower_ * kSize);
    for (std::size_t k = 0; k < p.size(); ++k) {
        const bool edge = k == 0 || k == p.size() - 1;
        p[k] = sum_[k] * scale * (edge ? 1.0 : 2.0);
    }
    return p;
}

double FrequencyLevels::bandLevelDb(double lowHz, double highHz) const {
    const std::vector<double> p = power();
    double total = 0.0;
    for (std::size_t k = 0; k < p.size(); ++k) {
        const double hz = static_cast<double>(k) * sampleRate_ / kSize;
        if (hz >= lowHz && hz < highHz) total += p[k];
    }
    return total > 0.0 ? 10.0 * std::log10(total) : -std::numeric_limits<double>::infinity();
}
