// The long-term average spectrum of a signal of any length, fed block by
// block (Welch's method: Hann windows, half overlap), in bounded memory.
#pragma once

#include <cstddef>
#include <vector>

class FrequencyLevels {
public:
    static constexpr std::size_t kSize = 4096;

    FrequencyLevels(double sampleRate, int channels);
    ~FrequencyLevels();
    FrequencyLevels(const FrequencyLevels&) = delete;
    FrequencyLevels& operator=(const FrequencyLevels&) = delete;

    // Feeds `count` more samples of one channel; the result averages the
    // channels' spectra.
    void add(int channel, const float* samples, std::size_t count);
    double sampleRate() const { return sampleRate_; }
    // After the last add(): a signal too short for one full window is
    // measured through a window as long as it is.
    void finish();

    // Mean-square level per bin (bin k is k·rate/kSize Hz), so that the sum
    // over a band is the signal's mean square within it. Empty before the
    // first full window.
    std::vector<double> power() const;
    // Mean-square level between two frequencies, in dB (-inf for none).
    double bandLevelDb(double lowHz, double highHz) const;

private:
    void analyse(const std::vector<double>& samples, const std::vector<double>& window);

    double sampleRate_;
    std::vector<double> window_, frame_, sum_;
    std::vector<std::vector<double>> fill_;  // per channel
    std::vector<std::size_t> filled_;
    std::size_t frames_ = 0;
    double windowPower_ = 0.0;
    void* output_;  // fftw_complex[kSize / 2 + 1]
    void* plan_;
};
