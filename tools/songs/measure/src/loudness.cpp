#include "songs/loudness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <deque>
#include <numbers>

namespace songs {

namespace {

struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1 = 0, z2 = 0;
    double step(double x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two stages of the K-weighting: a high shelf of about +4 dB for the
// head, then a high pass that discards what the ear barely hears below 40 Hz.
// The coefficients follow from the analogue filters, so any sample rate works.
std::array<Biquad, 2> KWeighting(int sampleRate) {
    const double pi = std::numbers::pi;
    double f0 = 1681.974450955533;
    double gain = 3.999843853973347;
    double q = 0.7071752369554196;
    double k = std::tan(pi * f0 / sampleRate);
    const double vh = std::pow(10.0, gain / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1.0 + k / q + k * k;
    const Biquad shelf{(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0,
                       (vh - vb * k / q + k * k) / a0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    f0 = 38.13547087602444;
    q = 0.5003270373238773;
    k = std::tan(pi * f0 / sampleRate);
    a0 = 1.0 + k / q + k * k;
    const Biquad highPass{1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    return {shelf, highPass};
}

constexpr int OVERSAMPLING = 4;
constexpr int TAPS_PER_PHASE = 12;

// Polyphase interpolation filter for 4x oversampling: a Kaiser-windowed sinc.
const std::array<std::array<double, TAPS_PER_PHASE>, OVERSAMPLING>& Phases() {
    static const auto phases = [] {
        std::array<std::array<double, TAPS_PER_PHASE>, OVERSAMPLING> out{};
        constexpr int taps = OVERSAMPLING * TAPS_PER_PHASE;
        const double centre = (taps - 1) / 2.0;
        const double beta = 6.0;
        auto bessel = [](double x) {
            double sum = 1, term = 1;
            for (int i = 1; i < 30; ++i) {
                term *= (x / (2 * i)) * (x / (2 * i));
                sum += term;
            }
            return sum;
        };
        for (int n = 0; n < taps; ++n) {
            const double t = (n - centre) / OVERSAMPLING;
            const double sinc = t == 0 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
            const double r = (n - centre) / centre;
            const double window = bessel(beta * std::sqrt(std::max(0.0, 1 - r * r))) / bessel(beta);
            out[static_cast<std::size_t>(n % OVERSAMPLING)][static_cast<std::size_t>(n / OVERSAMPLING)] =
                sinc * window;
        }
        for (auto& phase : out) {  // each phase passes a constant unchanged
            double sum = 0;
            for (double c : phase) {
                sum += c;
            }
            for (double& c : phase) {
                c /= sum;
            }
        }
        return out;
    }();
    return phases;
}

// The true peak around every frame: the largest magnitude of either channel at
// the frame and at the three points the oversampling puts after it.
std::vector<float> FramePeaks(const std::vector<float>& frames) {
    const std::size_t count = frames.size() / 2;
    std::vector<float> peaks(count, 0.0f);
    const auto& phases = Phases();
    for (int channel = 0; channel < 2; ++channel) {
        auto at = [&](std::ptrdiff_t i) -> double {
            return i < 0 || i >= static_cast<std::ptrdiff_t>(count)
                       ? 0.0
                       : frames[static_cast<std::size_t>(2 * i + channel)];
        };
        for (std::size_t i = 0; i < count; ++i) {
            double peak = std::abs(at(static_cast<std::ptrdiff_t>(i)));
            for (const auto& phase : phases) {
                double y = 0;
                for (int k = 0; k < TAPS_PER_PHASE; ++k) {
                    y += phase[static_cast<std::size_t>(k)] *
                         at(static_cast<std::ptrdiff_t>(i) + TAPS_PER_PHASE / 2 - k);
                }
                peak = std::max(peak, std::abs(y));
            }
            peaks[i] = std::max(peaks[i], static_cast<float>(peak));
        }
    }
    return peaks;
}

}  // namespace

double IntegratedLoudness(const std::vector<float>& frames, int sampleRate) {
    const std::size_t count = frames.size() / 2;
    // Mean square of the K-weighted signal in 100 ms steps; a gating block is
    // four steps (400 ms, overlapping by 75 %).
    const auto step = static_cast<std::size_t>(sampleRate / 10);
    std::vector<double> steps;
    std::array<std::array<Biquad, 2>, 2> filters{KWeighting(sampleRate), KWeighting(sampleRate)};
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        for (int c = 0; c < 2; ++c) {
            double y = frames[2 * i + static_cast<std::size_t>(c)];
            for (Biquad& f : filters[static_cast<std::size_t>(c)]) {
                y = f.step(y);
            }
            sum += y * y;
        }
        if ((i + 1) % step == 0) {
            steps.push_back(sum / static_cast<double>(step));
            sum = 0;
        }
    }
    std::vector<double> blocks;
    for (std::size_t i = 3; i < steps.size(); ++i) {
        blocks.push_back((steps[i - 3] + steps[i - 2] + steps[i - 1] + steps[i]) / 4.0);
    }
    auto lufs = [](double power) { return -0.691 + 10.0 * std::log10(power); };
    auto gatedMean = [&](double threshold) {
        double total = 0;
        int n = 0;
        for (double b : blocks) {
            if (b > 0 && lufs(b) > threshold) {
                total += b;
                ++n;
            }
        }
        return n == 0 ? 0.0 : total / n;
    };
    const double absolute = gatedMean(-70.0);
    if (absolute <= 0) {
        return -70.0;
    }
    const double relative = gatedMean(lufs(absolute) - 10.0);
    return relative <= 0 ? -70.0 : lufs(relative);
}

double TruePeak(const std::vector<float>& frames) {
    float peak = 0;
    for (float p : FramePeaks(frames)) {
        peak = std::max(peak, p);
    }
    return peak > 0 ? 20.0 * std::log10(peak) : -200.0;
}

std::vector<float> LimiterGain(const std::vector<float>& frames, int sampleRate, double ceilingDb,
                               double lookaheadSeconds, double releaseSeconds) {
    const std::vector<float> peaks = FramePeaks(frames);
    const std::size_t count = peaks.size();
    const double ceiling = std::pow(10.0, ceilingDb / 20.0);
    // The gain each frame needs, with a slow recovery after a cut.
    std::vector<double> need(count);
    const double recover = 1.0 - std::exp(-1.0 / (releaseSeconds * sampleRate));
    double g = 1.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double want = peaks[i] > ceiling ? ceiling / peaks[i] : 1.0;
        g = std::min(want, g + (1.0 - g) * recover);
        need[i] = g;
    }
    // Hold each cut for the look-ahead before it, then smooth over the same
    // span: the gain is down by the time the peak comes, without a click.
    const auto ahead = std::max<std::size_t>(1, static_cast<std::size_t>(lookaheadSeconds * sampleRate));
    std::vector<double> held(count);
    std::deque<std::size_t> window;  // indices of increasing need, minimum at the front
    for (std::size_t j = count; j-- > 0;) {
        while (!window.empty() && need[window.back()] >= need[j]) {
            window.pop_back();
        }
        window.push_back(j);
        while (window.front() > j + ahead) {
            window.pop_front();
        }
        held[j] = need[window.front()];
    }
    std::vector<float> gain(count);
    double running = 0;
    for (std::size_t i = 0; i < count; ++i) {
        running += held[i];
        if (i >= ahead + 1) {
            running -= held[i - ahead - 1];
        }
        const auto span = static_cast<double>(std::min(i + 1, ahead + 1));
        // The average of the held gains over the span can only stay under each
        // of them at its own peak, since every one of them holds that cut.
        gain[i] = static_cast<float>(running / span);
    }
    return gain;
}

}  // namespace songs
