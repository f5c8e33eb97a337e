/*
 * Builds test signals, plays them through a plug-in and measures what comes out. The noise signals
 * start as half spectra with seeded random phases and reach the time domain through an inverse
 * FFT, while the drum loop shapes such noise with envelopes and then filters it. A render passes
 * the input through the plug-in block by block, and subtracting the input leaves the added part,
 * whose power spectrum the band measurements sum. FFTW scales neither direction, so a forward and
 * inverse pair grows a signal by its length and the callers here divide that out.
 */
#include "support/AirMeasurement.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>

#include "host/PluginInstance.h"
#include "host_binding/Opcodes.h"

namespace air {
namespace {

constexpr double kTopHz = 20000.0;
constexpr double kPi = 3.14159265358979323846;

// Memory from fftw_malloc must go back through fftw_free, so the default delete[] of unique_ptr
// would be wrong here.
struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};
using Spectrum = std::unique_ptr<std::complex<double>[], FftwFree>;

// The cast relies on std::complex<double> and fftw_complex sharing one layout, two adjacent
// doubles. The bins come uninitialised and the pointer carries no length, so callers fill and
// index 0..n/2 themselves.
Spectrum allocateSpectrum(std::size_t bins) {
    return Spectrum(reinterpret_cast<std::complex<double>*>(fftw_malloc(sizeof(fftw_complex) * bins)));
}

// A linear congruential generator modulo 2^32: the unsigned wraparound is intended, and equal
// seeds give equal sequences on every platform.
std::uint32_t nextRandom(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state;
}

// Keeps the upper 24 bits, since the low bits of such a generator repeat after short periods, and
// divides by 2^24 for a value in [0, 1).
double uniform(std::uint32_t& state) { return (nextRandom(state) >> 8) / 16777216.0; }

// A real signal of n samples from its spectrum (bins 0..n/2).
std::vector<double> fromSpectrum(Spectrum& bins, std::size_t n) {
    std::vector<double> out(n);
    // FFTW_ESTIMATE plans without touching the arrays, so the bins may be filled beforehand. The
    // inverse transform may overwrite its input, so the bins are spent afterwards.
    fftw_plan plan = fftw_plan_dft_c2r_1d(static_cast<int>(n), reinterpret_cast<fftw_complex*>(bins.get()),
                                          out.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    return out;
}

// Takes the signal by value because FFTW wants a mutable pointer. Only bins 0..n/2 come back: for
// a real signal the rest are their conjugates.
Spectrum toSpectrum(std::vector<double> signal) {
    const std::size_t n = signal.size();
    Spectrum bins = allocateSpectrum(n / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), signal.data(),
                                          reinterpret_cast<fftw_complex*>(bins.get()), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    return bins;
}

// Random phases at the magnitudes `magnitude(hz)` gives, band-limited to
// 20 Hz .. 20 kHz.
template <typename Magnitude>
std::vector<double> shapedNoise(double rate, std::size_t n, std::uint32_t seed, Magnitude magnitude) {
    Spectrum bins = allocateSpectrum(n / 2 + 1);
    std::uint32_t random = seed;
    for (std::size_t k = 0; k <= n / 2; ++k) {
        // With n = rate * seconds this is k / seconds, whatever the rate: in 10 s, bin 10000 is
        // 1000 Hz at 44.1 and at 96 kHz. One phase is drawn per bin in rising order, so equal
        // seeds give each frequency the same phase at every rate.
        const double hz = static_cast<double>(k) * rate / static_cast<double>(n);
        const double phase = 2.0 * kPi * uniform(random);
        // The magnitude is not asked for below 20 Hz, so a function such as 1/sqrt(hz) never sees
        // zero.
        bins[k] = hz >= 20.0 && hz <= kTopHz ? std::polar(magnitude(hz), phase) : 0.0;
    }
    // Left undivided: each bin adds a cosine of twice its magnitude, independent of n, so the
    // level matches across rates too.
    return fromSpectrum(bins, n);
}

void bandLimit(std::vector<double>& signal, double rate) {
    const std::size_t n = signal.size();
    Spectrum bins = toSpectrum(signal);
    for (std::size_t k = 0; k <= n / 2; ++k)
        if (static_cast<double>(k) * rate / static_cast<double>(n) > kTopHz) bins[k] = 0.0;
    signal = fromSpectrum(bins, n);
    // Undoes the factor n that the forward and inverse pair puts on the signal.
    for (double& x : signal) x /= static_cast<double>(n);
}

std::vector<float> scaledToRms(const std::vector<double>& signal, double rms) {
    double sum = 0.0;
    for (double x : signal) sum += x * x;
    // A silent signal gets scale 0 and stays silent instead of dividing by zero.
    const double scale = sum > 0.0 ? rms / std::sqrt(sum / static_cast<double>(signal.size())) : 0.0;
    std::vector<float> out(signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i) out[i] = static_cast<float>(signal[i] * scale);
    return out;
}

std::size_t framesFor(double rate, double seconds) {
    // Rounds, so a product that lands just under a whole number does not lose a frame.
    return static_cast<std::size_t>(std::lround(rate * seconds));
}

// One second-order section in direct form, in double.
struct Biquad {
    // Coefficients are already divided by a0. The state carries over from sample to sample, so
    // each signal needs its own instance, starting from zeros.
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double operator()(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older values move on first; storing x or y before that would lose the previous
        // sample.
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// BS.1770's K-weighting at `rate`: its high shelf and high-pass, from their
// analogue prototypes by the bilinear transform (as libebur128 derives them).
std::vector<double> kWeighted(const std::vector<float>& signal, double rate) {
    const double shelfHz = 1681.974450955533, shelfDb = 3.999843853973347, shelfQ = 0.7071752369554196;
    const double passHz = 38.13547087602444, passQ = 0.5003270373238773;
    // The tangent prewarps the corner, so it stays at the same frequency at any sample rate.
    double k = std::tan(kPi * shelfHz / rate);
    const double vh = std::pow(10.0, shelfDb / 20.0), vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1.0 + k / shelfQ + k * k;
    // The gain is 1 at 0 Hz, where the numerator and denominator both sum to 4k²/a0, and vh at
    // half the rate, about 1.585 or 4 dB.
    Biquad shelf{(vh + vb * k / shelfQ + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / shelfQ + k * k) / a0,
                 2.0 * (k * k - 1.0) / a0, (1.0 - k / shelfQ + k * k) / a0};
    k = std::tan(kPi * passHz / rate);
    a0 = 1.0 + k / passQ + k * k;
    // The numerator sums to zero, which blocks DC. It is not divided by a0, as in BS.1770's own
    // table, which leaves a gain of about 1.005 high up at 48 kHz.
    Biquad pass{1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / passQ + k * k) / a0};
    std::vector<double> out(signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i) out[i] = pass(shelf(signal[i]));
    return out;
}

// The signal through its spectrum at `factor` times the rate.
std::vector<double> upsampled(const std::vector<float>& signal, std::size_t factor) {
    const std::size_t n = signal.size();
    Spectrum bins = toSpectrum(std::vector<double>(signal.begin(), signal.end()));
    const std::size_t m = n * factor;
    Spectrum wide = allocateSpectrum(m / 2 + 1);
    for (std::size_t k = 0; k <= m / 2; ++k) wide[k] = k <= n / 2 ? bins[k] : 0.0;
    if (n % 2 == 0) wide[n / 2] *= 0.5;  // the half-rate bin, shared with its mirror
    std::vector<double> out = fromSpectrum(wide, m);
    // Divides by n, not m, since only the forward transform's length is in the bins: a constant 1
    // gives bin 0 the value n, and the inverse returns n at each of the m samples.
    for (double& x : out) x /= static_cast<double>(n);
    return out;
}

}  // namespace

std::vector<float> pinkNoise(double rate, double seconds, std::uint32_t seed) {
    const std::size_t n = framesFor(rate, seconds);
    if (n < 2) return std::vector<float>(n, 0.0f);
    // Pink power falls as 1/f, so the magnitude falls as its square root. An RMS of 0.1 is -20
    // dBFS.
    return scaledToRms(shapedNoise(rate, n, seed, [](double hz) { return 1.0 / std::sqrt(hz); }), 0.1);
}

std::vector<float> whiteNoise(double rate, double seconds, std::uint32_t seed) {
    const std::size_t n = framesFor(rate, seconds);
    if (n < 2) return std::vector<float>(n, 0.0f);
    auto flat = [](double) { return 1.0; };
    // The divisor comes from the 44.1 kHz rendition at every rate, so the level stays the same. A
    // higher rate samples the same waveform more finely and may therefore exceed 1.
    double peak44 = 0.0;
    for (double x : shapedNoise(44100.0, framesFor(44100.0, seconds), seed, flat))
        peak44 = std::fmax(peak44, std::fabs(x));
    const std::vector<double> noise = shapedNoise(rate, n, seed, flat);
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(noise[i] / peak44);
    return out;
}

std::vector<float> drumLoop(double rate, double seconds, std::uint32_t seed) {
    const std::size_t n = framesFor(rate, seconds);
    if (n < 2) return std::vector<float>(n, 0.0f);
    const std::vector<double> hiss = shapedNoise(rate, n, seed, [](double) { return 1.0; });
    double hissRms = 0.0;
    for (double x : hiss) hissRms += x * x;
    // Brings the hiss to unit RMS, so the hat and snare gains below mean the same at every rate
    // and length.
    hissRms = std::sqrt(hissRms / static_cast<double>(n));
    std::vector<double> mix(n, 0.0);
    const double eighth = 0.25;  // seconds at 120 beats per minute
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double sinceEighth = std::fmod(t, eighth);
        // At t = 0.6 s this is beat 1, 0.1 s into it, so the snare sounds; even beats get the
        // kick.
        const long beat = static_cast<long>(t / (2.0 * eighth));  // quarter notes
        const double sinceBeat = std::fmod(t, 2.0 * eighth);
        const double noise = hiss[i] / hissRms;
        double x = 0.15 * std::exp(-sinceEighth / 0.02) * noise;              // hat
        if (beat % 2 == 1) x += 0.3 * std::exp(-sinceBeat / 0.05) * noise;     // snare
        if (beat % 2 == 0)                                                     // kick
            x += 0.6 * std::exp(-sinceBeat / 0.08) * std::sin(2.0 * kPi * 55.0 * sinceBeat);
        mix[i] = x;
    }
    // Has to follow the envelopes: multiplying by them and their abrupt restarts spreads energy
    // above 20 kHz again.
    bandLimit(mix, rate);
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(mix[i]);
    return out;
}

PowerSpectrum powerSpectrum(const std::vector<float>& signal, double rate) {
    PowerSpectrum p{rate, 0.0, {}};
    const std::size_t n = signal.size();
    if (n < 2) return p;
    Spectrum bins = toSpectrum(std::vector<double>(signal.begin(), signal.end()));
    p.binHz = rate / static_cast<double>(n);
    p.bins.resize(n / 2 + 1);
    // Inner bins count twice, for themselves and their mirror; 0 Hz and, for even n, the half-rate
    // bin have none. The bins then sum to the mean square: 1, 0, -1, 0 puts 2 in bin 1, giving 2 *
    // 4 / 16 = 0.5.
    for (std::size_t b = 0; b <= n / 2; ++b)
        p.bins[b] = (b == 0 || 2 * b == n ? 1.0 : 2.0) * std::norm(bins[b]) / (static_cast<double>(n) * n);
    return p;
}

// Needs binHz above zero, which powerSpectrum leaves at 0 for fewer than two samples. The
// half-open range keeps neighbouring bands from sharing a bin.
double bandPower(const PowerSpectrum& spectrum, double fromHz, double toHz) {
    double sum = 0.0;
    for (std::size_t b = static_cast<std::size_t>(std::ceil(fromHz / spectrum.binHz));
         b < spectrum.bins.size() && static_cast<double>(b) * spectrum.binHz < toHz; ++b)
        sum += spectrum.bins[b];
    return sum;
}

std::vector<Band> thirdOctaveLevels(const PowerSpectrum& spectrum, double fromHz, double toHz) {
    std::vector<Band> bands;
    if (spectrum.bins.empty()) return bands;
    for (int k = -12; k <= 30; ++k) {
        const double centre = 1000.0 * std::pow(2.0, k / 3.0);
        if (centre < fromHz || centre > toHz) continue;
        // Edges lie a sixth of an octave either side, so adjacent bands meet: 1 kHz spans about
        // 891 to 1122 Hz. A band without power gives minus infinity dB.
        const double low = centre * std::pow(2.0, -1.0 / 6.0), high = centre * std::pow(2.0, 1.0 / 6.0);
        bands.push_back({centre, 10.0 * std::log10(bandPower(spectrum, low, high))});
    }
    return bands;
}

double power(const std::vector<float>& signal) {
    double sum = 0.0;
    for (float x : signal) sum += static_cast<double>(x) * x;
    return signal.empty() ? 0.0 : sum / static_cast<double>(signal.size());
}

Render render(PluginInstance& dav, double rate, float freq, float amount, const std::vector<float>& input) {
    // Rate and block size are set before the plug-in is switched on, as VST 2 hosts do. It is
    // still on when this returns.
    dav.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    dav.dispatch(effSetBlockSize, 0, 512);
    dav.dispatch(effMainsChanged, 0, 1);
    dav.setParameter(0, freq);
    dav.setParameter(1, amount);
    Render air;
    air.left.resize(input.size());
    air.right.resize(input.size());
    std::vector<float> in(input);
    for (std::size_t at = 0; at < input.size(); at += 512) {
        // The last block holds what is left: 1200 frames run as 512, 512 and 176.
        const auto n = static_cast<std::int32_t>(std::min<std::size_t>(512, input.size() - at));
        float* ins[2] = {in.data() + at, in.data() + at};
        float* outs[2] = {air.left.data() + at, air.right.data() + at};
        dav.processReplacing(ins, outs, n);
    }
    return air;
}

Render addedAir(PluginInstance& dav, double rate, float freq, float amount,
                const std::vector<float>& input) {
    // Subtracts sample by sample with no alignment, so the result is the added part only if the
    // plug-in passes its input through undelayed and at unit gain.
    Render air = render(dav, rate, freq, amount, input);
    for (std::size_t i = 0; i < input.size(); ++i) {
        air.left[i] -= input[i];
        air.right[i] -= input[i];
    }
    return air;
}

AirSpectra::AirSpectra(const Render& air, double rate)
    : left(powerSpectrum(air.left, rate)), right(powerSpectrum(air.right, rate)) {}

std::vector<Band> airBands(const AirSpectra& air, float freq) {
    // FREQ 0..1 maps to 5..8 kHz; 0.5 gives 6500 Hz.
    const double corner = 3000.0 * freq + 5000.0;
    std::vector<Band> left = thirdOctaveLevels(air.left, corner, kTopBandHz);
    const std::vector<Band> right = thirdOctaveLevels(air.right, corner, kTopBandHz);
    // Averages power, not decibels: -20 and -30 dB give 0.0055, or about -22.6 dB. A silent band's
    // minus infinity turns back into zero power.
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i].levelDb = 10.0 * std::log10(0.5 * (std::pow(10.0, left[i].levelDb / 10.0) +
                                                   std::pow(10.0, right[i].levelDb / 10.0)));
    return left;
}

double ultrasonicDb(const AirSpectra& air) {
    const double half = 0.5 * air.left.rate;
    // At 48 kHz and below this range is empty, so the result is minus infinity whenever there is
    // power from 5 to 20 kHz.
    const double above = bandPower(air.left, 24000.0, half) + bandPower(air.right, 24000.0, half);
    const double heard = bandPower(air.left, 5000.0, kTopHz) + bandPower(air.right, 5000.0, kTopHz);
    return 10.0 * std::log10(above / heard);
}

double loudness(const Render& stereo, double rate) {
    const std::vector<double> left = kWeighted(stereo.left, rate), right = kWeighted(stereo.right, rate);
    // Mean squares of 100 ms steps, summed over the channels; a block is four steps.
    const auto step = static_cast<std::size_t>(std::lround(rate / 10.0));
    std::vector<double> steps;
    // A step of zero would never advance, hence the check. An incomplete step at the end is
    // dropped.
    for (std::size_t at = 0; step > 0 && at + step <= left.size(); at += step) {
        double sum = 0.0;
        for (std::size_t i = at; i < at + step; ++i) sum += left[i] * left[i] + right[i] * right[i];
        steps.push_back(sum / static_cast<double>(step));
    }
    std::vector<double> blocks;
    // Each block starts one step after the last, overlapping it by 300 ms. Under 400 ms of signal
    // there are no blocks and the loudness is minus infinity.
    for (std::size_t i = 3; i < steps.size(); ++i)
        blocks.push_back(0.25 * (steps[i - 3] + steps[i - 2] + steps[i - 1] + steps[i]));
    // The offset cancels the K-weighting's gain near 1 kHz.
    auto lufs = [](double meanSquare) { return -0.691 + 10.0 * std::log10(meanSquare); };
    auto gatedMean = [&](double gate) {
        double sum = 0.0;
        std::size_t count = 0;
        for (double b : blocks)
            if (lufs(b) > gate) sum += b, ++count;
        return count ? sum / static_cast<double>(count) : 0.0;
    };
    const double absolute = gatedMean(-70.0);
    // The mean of the first pass sets the gate of the second: -20 LUFS puts it at -30. Both passes
    // average power, not loudness values.
    return lufs(gatedMean(lufs(absolute) - 10.0));
}

double truePeak(const Render& stereo, double rate) {
    // Rounds up to reach at least 192 kHz: 44.1 kHz gets factor 5, 96 kHz gets 2. The small
    // subtraction keeps a rounding error just above a whole quotient from adding a step.
    const auto factor = static_cast<std::size_t>(std::ceil(192000.0 / rate - 1e-9));
    double peak = 0.0;
    for (const std::vector<float>* channel : {&stereo.left, &stereo.right})
        for (double x : upsampled(*channel, factor < 1 ? 1 : factor)) peak = std::fmax(peak, std::fabs(x));
    return peak;
}

}  // namespace air
