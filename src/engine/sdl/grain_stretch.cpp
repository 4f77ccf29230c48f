#include "engine/sdl/grain_stretch.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sc::detail {

namespace {

constexpr double DEVICE_RATE = 44100.0;
constexpr int SHORTEST_FADE = 32;  // output frames: two notes closer than this share a grain
constexpr int SEEK_STRIDE = 4;     // clip frames between the first candidates of a seek
constexpr int COMPARE_STRIDE = 2;  // frames of a cross-fade compared, one in so many
// Attacks: a block of the high-passed song at least ATTACK_RISE times as
// loud as the two blocks before the one before it (an attack that begins
// late in a block rises over two), and above ATTACK_FLOOR (mean square,
// about -50 dBFS); at most one in ATTACK_GAP seconds.
constexpr int ATTACK_BLOCK = 64;  // clip frames
constexpr double ATTACK_RISE = 8.0;
constexpr double ATTACK_FLOOR = 1e-5;
constexpr double ATTACK_GAP = 0.030;
// A note's grain plays on this long before an attack gets a grain of its own.
constexpr double AFTER_PIN = 0.020;  // seconds of the song

// Grain and seek lengths by speed, as SoundTouch sets them for music: long
// grains when the song is near its own speed (fewer cuts), short ones when
// fast (less of the song skipped at once).
double grainSeconds(double tempo) { return std::clamp(0.10667 - 0.03333 * tempo, 0.040, 0.090); }
double seekSeconds(double tempo) { return std::clamp(0.021667 - 0.003333 * tempo, 0.015, 0.020); }

}  // namespace

GrainStretch::GrainStretch(double pace, int channels) : pace_(pace), channels_(channels) {
    setLine(0.0, 0.0, pace);
}

void GrainStretch::setLine(double out, double clip, double step) {
    lineOut_ = out;
    lineClip_ = clip;
    lineStep_ = step;
    const double tempo = std::max(0.01, step / pace_);
    grainFrames_ =
        std::max(2 * OVERLAP + PRE_NOTE, static_cast<int>(std::lround(grainSeconds(tempo) * DEVICE_RATE)));
    seekFrames_ = static_cast<int>(std::lround(seekSeconds(tempo) * DEVICE_RATE * pace_ / 2.0));
    replan_ = true;  // the next grain is planned again on the new line, unless its fade has begun
}

void GrainStretch::start(double out, double clip) {
    current_ = Grain{std::floor(out), clip, 0.0, std::numeric_limits<double>::infinity()};
    planned_ = false;
    next_ = current_;
    pinnedClip_ = clip;
    scannedTo_ = -std::numeric_limits<double>::infinity();
    lastAttack_ = -std::numeric_limits<double>::infinity();
    attacks_.clear();
}

double GrainStretch::blockEnergy(double firstFrame, const Sampler& sample) const {
    const auto f0 = static_cast<long long>(firstFrame);
    double e = 0.0;
    float last = 0.0f;
    for (int c = 0; c < channels_; ++c) last += sample(f0 - 1, c);
    for (int i = 0; i < ATTACK_BLOCK; ++i) {
        float m = 0.0f;
        for (int c = 0; c < channels_; ++c) m += sample(f0 + i, c);
        const double d = (m - last) / channels_;
        e += d * d;
        last = m;
    }
    return e / ATTACK_BLOCK;
}

double GrainStretch::attackFrom(double clipFrame, double horizon, const Sampler& sample) {
    const double clipRate = pace_ * DEVICE_RATE;
    std::erase_if(attacks_, [&](double a) { return a < clipFrame; });
    if (!attacks_.empty()) {
        return attacks_.front();
    }
    if (clipFrame > scannedTo_ + ATTACK_BLOCK) {
        // A fresh search (a start, or the line ran ahead): the blocks
        // before it first.
        scannedTo_ = std::floor(clipFrame / ATTACK_BLOCK) * ATTACK_BLOCK;
        energy3_ = blockEnergy(scannedTo_ - 3 * ATTACK_BLOCK, sample);
        energy2_ = blockEnergy(scannedTo_ - 2 * ATTACK_BLOCK, sample);
        energy1_ = blockEnergy(scannedTo_ - ATTACK_BLOCK, sample);
    }
    while (scannedTo_ < horizon) {
        const double e = blockEnergy(scannedTo_, sample);
        const double at = scannedTo_;
        scannedTo_ += ATTACK_BLOCK;
        const bool rise = e > ATTACK_FLOOR && e > ATTACK_RISE * energy2_ && e > ATTACK_RISE * energy3_;
        energy3_ = energy2_;
        energy2_ = energy1_;
        energy1_ = e;
        if (rise && at - lastAttack_ >= ATTACK_GAP * clipRate) {
            lastAttack_ = at;
            if (at >= clipFrame) {
                attacks_.push_back(at);
                return at;
            }
        }
    }
    return std::numeric_limits<double>::infinity();
}

void GrainStretch::read(const Grain& g, double out, float* frame, const Sampler& sample) const {
    const double at = g.clip + (out - g.out) * pace_;
    if (out < g.out || at >= g.stopAt - 0.5) {
        std::fill(frame, frame + channels_, 0.0f);
        return;
    }
    const double f = std::floor(at);
    const auto f0 = static_cast<long long>(f);
    const auto u = static_cast<float>(at - f);
    for (int c = 0; c < channels_; ++c) {
        const float a = sample(f0, c);
        frame[c] = u == 0.0f ? a : a + (sample(f0 + 1, c) - a) * u;
    }
}

void GrainStretch::pull(double out, float* frame, const Sampler& sample, const NoteAfter& noteAfter) {
    if (replan_) {
        replan_ = false;
        planned_ = planned_ && out >= next_.out;  // one fading in already stays as planned
    }
    if (!planned_) {
        plan(sample, noteAfter);
    }
    while (out >= next_.out + next_.fade) {
        current_ = next_;
        plan(sample, noteAfter);
    }
    read(current_, out, frame, sample);
    if (out >= next_.out) {
        float in[8];
        read(next_, out, in, sample);
        const auto w = static_cast<float>((out - next_.out + 0.5) / next_.fade);
        for (int c = 0; c < channels_; ++c) {
            frame[c] += (in[c] - frame[c]) * w;
        }
    }
}

void GrainStretch::plan(const Sampler& sample, const NoteAfter& noteAfter) {
    planned_ = true;
    const double hop = grainFrames_ - OVERLAP;
    const double fadedIn = current_.out + current_.fade;
    const double regular = std::floor(current_.out + hop);
    // Notes nearer than this to the current grain's fade lie in it.
    const double from = fadedIn + PRE_NOTE + SHORTEST_FADE;
    Note note = noteAfter(from);
    // An attack before the next note (not just after the last pinned
    // moment, nor just before the note) is pinned as a note is.
    const double clipRate = pace_ * DEVICE_RATE;
    const double horizon = lineAt(regular + 1.5 * grainFrames_) + seekFrames_;
    const double attack = attackFrom(std::max(lineAt(from), pinnedClip_ + AFTER_PIN * clipRate),
                                     std::min(horizon, note.clip - AFTER_PIN * clipRate), sample);
    if (attack < note.clip - AFTER_PIN * clipRate) {
        note = Note{attack, lineOut_ + (attack - lineClip_) / lineStep_};
    }
    current_.stopAt = std::min(current_.stopAt, note.clip);
    if (note.out - PRE_NOTE - OVERLAP < regular + grainFrames_ / 2.0) {
        // No room for a whole grain before the note: the next one is pinned
        // to it, fully in PRE_NOTE frames before it.
        const double begin = std::floor(std::max(note.out - PRE_NOTE - OVERLAP, fadedIn));
        const double fade = std::clamp(note.out - PRE_NOTE - begin, 1.0, static_cast<double>(OVERLAP));
        next_ = Grain{begin, std::round(note.clip - (note.out - begin) * pace_), fade,
                      std::numeric_limits<double>::infinity()};
        pinnedClip_ = note.clip;
        return;
    }
    // A grain centred on the line, moved to where it continues the sound.
    const double target = lineAt(regular + grainFrames_ / 2.0) - grainFrames_ / 2.0 * pace_;
    // It plays at most until the grain pinned to the next note is in, and
    // must not reach that note.
    const double highest = std::isfinite(note.out) ? note.clip - 1.0 - (note.out - PRE_NOTE - regular) * pace_
                                                   : std::numeric_limits<double>::infinity();
    const double c =
        seek(target, target - seekFrames_, std::min(target + seekFrames_, highest), regular, sample);
    next_ = Grain{regular, c, static_cast<double>(OVERLAP), std::numeric_limits<double>::infinity()};
}

double GrainStretch::seek(double target, double lowest, double highest, double at,
                          const Sampler& sample) const {
    if (highest <= lowest) {
        return std::round(highest);
    }
    // What the current grain plays over the cross-fade, and the song around
    // the candidates, as mono.
    std::vector<float> ref(OVERLAP);
    float frame[8];
    double refNorm = 0.0;
    for (int j = 0; j < OVERLAP; j += COMPARE_STRIDE) {
        read(current_, at + j, frame, sample);
        float m = 0.0f;
        for (int c = 0; c < channels_; ++c) m += frame[c];
        ref[static_cast<std::size_t>(j)] = m;
        refNorm += static_cast<double>(m) * m;
    }
    const double lo = std::round(lowest);
    const double hi = std::round(highest);
    if (refNorm < 1e-9) {
        return std::clamp(std::round(target), lo, hi);
    }
    const auto first = static_cast<long long>(lo);
    const auto span = static_cast<std::size_t>(hi - lo + OVERLAP * pace_ + 2.0);
    std::vector<float> song(span);
    for (std::size_t i = 0; i < span; ++i) {
        float m = 0.0f;
        for (int c = 0; c < channels_; ++c) m += sample(first + static_cast<long long>(i), c);
        song[i] = m;
    }
    auto songAt = [&](double clipFrame) {
        const double x = clipFrame - lo;
        const auto i = static_cast<std::size_t>(x);
        const auto u = static_cast<float>(x - static_cast<double>(i));
        return i + 1 < span ? song[i] + (song[i + 1] - song[i]) * u : song[std::min(i, span - 1)];
    };
    const double half = std::max(1.0, (hi - lo) / 2.0);
    const double middle = std::clamp(target, lo, hi);
    auto score = [&](double c) {
        double dot = 0.0;
        double norm = 0.0;
        for (int j = 0; j < OVERLAP; j += COMPARE_STRIDE) {
            const float s = songAt(c + j * pace_);
            dot += static_cast<double>(s) * ref[static_cast<std::size_t>(j)];
            norm += static_cast<double>(s) * s;
        }
        const double corr = norm > 1e-12 ? dot / std::sqrt(norm * refNorm) : 0.0;
        const double d = (c - middle) / half;
        return (corr + 0.1) * (1.0 - 0.25 * d * d);  // a little in favour of the centre
    };
    double best = middle;
    double bestScore = score(middle);
    for (double c = lo; c <= hi; c += SEEK_STRIDE) {
        const double s = score(c);
        if (s > bestScore) {
            bestScore = s;
            best = c;
        }
    }
    const double coarse = best;
    for (double c = std::max(lo, coarse - SEEK_STRIDE + 1); c <= std::min(hi, coarse + SEEK_STRIDE - 1);
         c += 1.0) {
        const double s = score(c);
        if (s > bestScore) {
            bestScore = s;
            best = c;
        }
    }
    return best;
}

}  // namespace sc::detail
