// Synthesises the game's sound effects, all in one style: a soft wooden
// mallet (a sine with a quickly fading octave and twelfth, a 2 ms attack and
// an exponential decay), so the count-in, the catches and the jingles sound
// like one small toy xylophone. Mono, 44.1 kHz, 16-bit WAV.
//
//   make_sfx OUTDIR      writes OUTDIR/<name>.wav for every effect

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 44100;
constexpr double TAU = 2.0 * std::numbers::pi;

using Buffer = std::vector<double>;

Buffer silence(double seconds) { return Buffer(static_cast<std::size_t>(seconds * RATE), 0.0); }

// Frequency of a MIDI note.
double hz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// One mallet strike added into the buffer at `at` seconds. `decay` is the
// time constant of the fundamental; `bright` scales the upper partials.
void strike(Buffer& b, double at, double freq, double gain, double decay, double bright = 1.0,
            double glideTo = 0.0) {
    const std::size_t start = static_cast<std::size_t>(at * RATE);
    const double attack = 0.002;
    double phase1 = 0.0, phase2 = 0.0, phase3 = 0.0;
    for (std::size_t i = start; i < b.size(); ++i) {
        const double t = static_cast<double>(i - start) / RATE;
        const double env = std::min(1.0, t / attack) * std::exp(-t / decay);
        if (env < 1e-5 && t > attack) {
            break;
        }
        double f = freq;
        if (glideTo > 0.0) {  // an exponential slide, over about 4 decay times
            f = freq * std::pow(glideTo / freq, std::min(1.0, t / (4.0 * decay)));
        }
        phase1 += TAU * f / RATE;
        phase2 += TAU * f * 2.0 / RATE;
        phase3 += TAU * f * 3.0 / RATE;
        const double upper = bright * (0.35 * std::exp(-t / (decay * 0.35)) * std::sin(phase2) +
                                       0.18 * std::exp(-t / (decay * 0.18)) * std::sin(phase3));
        b[i] += gain * env * (std::sin(phase1) + upper);
    }
}

// A short burst of filtered noise: the knock of the mallet on wood.
void knock(Buffer& b, double at, double gain, double decay, unsigned seed) {
    const std::size_t start = static_cast<std::size_t>(at * RATE);
    unsigned state = seed;
    double low = 0.0;
    for (std::size_t i = start; i < b.size(); ++i) {
        const double t = static_cast<double>(i - start) / RATE;
        const double env = std::exp(-t / decay);
        if (env < 1e-4) {
            break;
        }
        state = state * 1664525u + 1013904223u;
        const double white = (static_cast<double>(state >> 8) / (1u << 24)) * 2.0 - 1.0;
        low += 0.25 * (white - low);  // soft low-pass
        b[i] += gain * env * low;
    }
}

// Scales the peak to `peak` and fades the last 5 ms, so nothing clicks.
Buffer finish(Buffer b, double peak) {
    double m = 0.0;
    for (double v : b) {
        m = std::max(m, std::abs(v));
    }
    const std::size_t fade = std::min<std::size_t>(b.size(), RATE / 200);
    for (std::size_t i = 0; i < b.size(); ++i) {
        double g = m > 0.0 ? peak / m : 0.0;
        if (i + fade >= b.size()) {
            g *= static_cast<double>(b.size() - i) / fade;
        }
        b[i] *= g;
    }
    return b;
}

struct Effect {
    const char* name;
    std::function<Buffer()> make;
};

const std::vector<Effect>& effects() {
    static const std::vector<Effect> all = {
        // The count-in: a dry woodblock tick.
        {"tick",
         [] {
             Buffer b = silence(0.08);
             strike(b, 0.0, hz(91), 0.6, 0.012, 0.4);
             knock(b, 0.0, 0.5, 0.006, 11);
             return finish(b, 0.7);
         }},
        // A catch: a bright two-note "ding" (a fifth apart).
        {"catch",
         [] {
             Buffer b = silence(0.22);
             strike(b, 0.0, hz(81), 0.8, 0.05);
             strike(b, 0.025, hz(88), 0.5, 0.05);
             knock(b, 0.0, 0.15, 0.004, 23);
             return finish(b, 0.8);
         }},
        // A trail piece: one soft, high tap.
        {"catch_trail",
         [] {
             Buffer b = silence(0.12);
             strike(b, 0.0, hz(93), 0.6, 0.025, 0.3);
             return finish(b, 0.4);
         }},
        // A miss: a low "bonk" sliding down.
        {"miss",
         [] {
             Buffer b = silence(0.4);
             strike(b, 0.0, hz(57), 0.9, 0.08, 0.6, hz(45));
             knock(b, 0.0, 0.4, 0.02, 37);
             return finish(b, 0.6);
         }},
        // A button: a short, soft blip.
        {"click",
         [] {
             Buffer b = silence(0.06);
             strike(b, 0.0, hz(84), 0.7, 0.01, 0.2);
             return finish(b, 0.5);
         }},
        // Coins: two quick rising notes, B5 then E6.
        {"coin",
         [] {
             Buffer b = silence(0.3);
             strike(b, 0.0, hz(83), 0.7, 0.04);
             strike(b, 0.07, hz(88), 0.8, 0.07);
             return finish(b, 0.7);
         }},
        // Game over: a falling minor phrase, G4 E-flat4 C4, the last one long.
        {"gameover",
         [] {
             Buffer b = silence(1.4);
             strike(b, 0.0, hz(67), 0.8, 0.12);
             strike(b, 0.22, hz(63), 0.8, 0.12);
             strike(b, 0.44, hz(60), 0.9, 0.35);
             strike(b, 0.44, hz(48), 0.5, 0.35, 0.5);
             return finish(b, 0.7);
         }},
        // Next level: a rising major arpeggio, C5 E5 G5, ending on a C6 chord.
        {"fanfare",
         [] {
             Buffer b = silence(1.1);
             strike(b, 0.0, hz(72), 0.7, 0.08);
             strike(b, 0.11, hz(76), 0.7, 0.08);
             strike(b, 0.22, hz(79), 0.7, 0.08);
             for (int n : {84, 79, 76}) {
                 strike(b, 0.33, hz(n), 0.6, 0.25);
             }
             return finish(b, 0.7);
         }},
    };
    return all;
}

bool writeWav(const std::filesystem::path& file, const Buffer& b) {
    SF_INFO info{};
    info.samplerate = RATE;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(file.string().c_str(), SFM_WRITE, &info);
    if (!f) {
        std::fprintf(stderr, "make_sfx: %s: %s\n", file.string().c_str(), sf_strerror(nullptr));
        return false;
    }
    const sf_count_t n = sf_write_double(f, b.data(), static_cast<sf_count_t>(b.size()));
    sf_close(f);
    return n == static_cast<sf_count_t>(b.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sfx OUTDIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (const Effect& e : effects()) {
        const Buffer b = e.make();
        const auto file = dir / (std::string(e.name) + ".wav");
        if (!writeWav(file, b)) {
            return 1;
        }
        std::printf("%-12s %5.0f ms\n", e.name, 1000.0 * b.size() / RATE);
    }
    return 0;
}
