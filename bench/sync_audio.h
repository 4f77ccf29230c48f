#pragma once
// What the sync benchmark hears in a recording of a real song, and what it
// sets it against: the same song stretched offline by SoundTouch, whole,
// at the same speed.
//
// A stretcher of this kind copies pieces of the song at its own pace and
// skips or repeats what lies between, so a stretched song is not the song
// with its time scaled; but each piece is the song's own sound. So an
// event of the song (a drum hit, a note) is found where the rise of its
// sound's energy, as it is in the song, best matches the rise in the
// stretched sound near where it should be: sample-exact where the piece
// holds the event whole, and where a piece cut into it, the part that is
// heard. Events are the song's own strong onsets; those on a chart note are
// "notes", the rest "off-beats".

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace bench {

constexpr int AUDIO_RATE = 44100;  // frames per second of every signal here
constexpr int CURVE_HOP = 11;      // frames per value of an onset curve (0.25 ms)

inline double curveSeconds(std::size_t k) { return static_cast<double>(k) * CURVE_HOP / AUDIO_RATE; }

// The energy rise of a mono signal, one value a hop: the level (dB) of its
// high-passed sound over 2 ms, less the level 3 ms before, where it rises.
// The high pass brings the attacks of drums and hats above the held notes.
inline std::vector<float> onsetCurve(const std::vector<float>& mono) {
    const std::size_t n = mono.size();
    std::vector<double> sum(n + 1, 0.0);  // prefix sums of the high-passed energy
    for (std::size_t i = 0; i < n; ++i) {
        const double d = i > 0 ? mono[i] - mono[i - 1] : mono[i];
        sum[i + 1] = sum[i] + d * d;
    }
    constexpr std::size_t WINDOW = 88;             // 2 ms
    constexpr std::size_t BACK = 132 / CURVE_HOP;  // 3 ms, in hops
    constexpr double FLOOR = 1e-9 * WINDOW;        // silence, far under any sound
    const std::size_t hops = n / CURVE_HOP;
    std::vector<float> level(hops);
    for (std::size_t k = 0; k < hops; ++k) {
        const std::size_t end = std::min(n, k * CURVE_HOP + WINDOW);
        const std::size_t begin = end >= WINDOW ? end - WINDOW : 0;
        level[k] = static_cast<float>(10.0 * std::log10(sum[end] - sum[begin] + FLOOR));
    }
    std::vector<float> rise(hops, 0.0f);
    for (std::size_t k = BACK; k < hops; ++k) {
        rise[k] = std::max(0.0f, level[k] - level[k - BACK]);
    }
    return rise;
}

// The song's strong onsets (seconds): rises of at least `minRiseDb` that are
// the largest within 30 ms either side.
inline std::vector<double> strongOnsets(const std::vector<float>& curve, float minRiseDb = 9.0f) {
    constexpr long SPAN = 30 * AUDIO_RATE / 1000 / CURVE_HOP;
    std::vector<double> out;
    const long n = static_cast<long>(curve.size());
    for (long k = 0; k < n; ++k) {
        if (curve[static_cast<std::size_t>(k)] < minRiseDb) continue;
        bool top = true;
        for (long j = std::max(0L, k - SPAN); j <= std::min(n - 1, k + SPAN) && top; ++j) {
            const float c = curve[static_cast<std::size_t>(j)];
            const float here = curve[static_cast<std::size_t>(k)];
            top = c < here || (c == here && j >= k);
        }
        if (top) out.push_back(curveSeconds(static_cast<std::size_t>(k)));
    }
    return out;
}

// Where the event at `songSeconds` of the song is heard in a stretched
// signal, near `expected` (seconds of the signal, ± `reach`): the best
// match of the song's curve from 5 ms before the event to 20 ms after it,
// refined between hops. NaN when nothing there matches well.
inline double heardAt(const std::vector<float>& songCurve, double songSeconds,
                      const std::vector<float>& signalCurve, double expected, double reach) {
    constexpr long BEFORE = 5 * AUDIO_RATE / 1000 / CURVE_HOP;
    constexpr long AFTER = 20 * AUDIO_RATE / 1000 / CURVE_HOP;
    const long at = std::lround(songSeconds * AUDIO_RATE / CURVE_HOP);
    if (at - BEFORE < 0 || at + AFTER >= static_cast<long>(songCurve.size())) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    double patNorm = 0.0;
    for (long j = -BEFORE; j <= AFTER; ++j) {
        const double p = songCurve[static_cast<std::size_t>(at + j)];
        patNorm += p * p;
    }
    const long centre = std::lround(expected * AUDIO_RATE / CURVE_HOP);
    const long span = std::lround(reach * AUDIO_RATE / CURVE_HOP);
    std::vector<double> score(static_cast<std::size_t>(2 * span + 1), -1.0);
    for (long lag = -span; lag <= span; ++lag) {
        const long c = centre + lag;
        if (c - BEFORE < 0 || c + AFTER >= static_cast<long>(signalCurve.size())) continue;
        double dot = 0.0;
        double norm = 0.0;
        for (long j = -BEFORE; j <= AFTER; ++j) {
            const double s = signalCurve[static_cast<std::size_t>(c + j)];
            dot += s * songCurve[static_cast<std::size_t>(at + j)];
            norm += s * s;
        }
        score[static_cast<std::size_t>(lag + span)] =
            norm > 0.0 && patNorm > 0.0 ? dot / std::sqrt(norm * patNorm) : 0.0;
    }
    const auto best = std::max_element(score.begin(), score.end());
    if (best == score.end() || *best < 0.6) return std::numeric_limits<double>::quiet_NaN();
    const long i = best - score.begin();
    double shift = 0.0;
    if (i > 0 && i + 1 < static_cast<long>(score.size())) {
        const double a = score[static_cast<std::size_t>(i - 1)];
        const double b = *best;
        const double c = score[static_cast<std::size_t>(i + 1)];
        const double den = a - 2.0 * b + c;
        if (den < 0.0) shift = std::clamp(0.5 * (a - c) / den, -0.5, 0.5);
    }
    return curveSeconds(0) + (static_cast<double>(centre + i - span) + shift) * CURVE_HOP / AUDIO_RATE;
}

// The whole song through SoundTouch at `speed` in its own key, set as the
// game's mixer sets a stream (tempo = speed, no resampling), mono out.
inline std::vector<float> offlineStretch(const std::vector<float>& interleaved, int channels, double speed) {
    soundtouch::SoundTouch st;
    st.setChannels(static_cast<unsigned>(channels));
    st.setSampleRate(AUDIO_RATE);
    st.setSetting(SETTING_USE_AA_FILTER, 0);
    st.setRate(1.0);
    st.setTempo(speed);
    st.setPitch(1.0);
    std::vector<float> out;
    std::vector<float> buf(4096 * static_cast<std::size_t>(channels));
    auto drain = [&] {
        for (unsigned got; (got = st.receiveSamples(buf.data(), 4096)) > 0;) {
            for (unsigned i = 0; i < got; ++i) {
                float m = 0.0f;
                for (int c = 0; c < channels; ++c)
                    m += buf[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
                out.push_back(m / static_cast<float>(channels));
            }
        }
    };
    const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
    for (std::size_t f = 0; f < frames; f += 4096) {
        const auto n = static_cast<unsigned>(std::min<std::size_t>(4096, frames - f));
        st.putSamples(interleaved.data() + f * static_cast<std::size_t>(channels), n);
        drain();
    }
    st.flush();
    drain();
    return out;
}

// Root mean square of signal frames [from, to) (seconds); 0 outside.
inline double rmsOver(const std::vector<float>& mono, double from, double to) {
    const auto a = static_cast<long>(std::lround(from * AUDIO_RATE));
    const auto b = static_cast<long>(std::lround(to * AUDIO_RATE));
    double s = 0.0;
    long n = 0;
    for (long i = std::max(0L, a); i < std::min(b, static_cast<long>(mono.size())); ++i, ++n) {
        s += static_cast<double>(mono[static_cast<std::size_t>(i)]) * mono[static_cast<std::size_t>(i)];
    }
    return n > 0 ? std::sqrt(s / static_cast<double>(n)) : 0.0;
}

// How far (dB) the sound falls just before a note, where a stream that
// takes over at the note cuts the one before: the level of the 1.4 ms
// before the note against the 3.5 ms before that. A tail that fades as the
// song's does falls little; one cut short drops at once.
inline double tailCutDb(const std::vector<float>& signal, double heardNote) {
    const double before = rmsOver(signal, heardNote - 0.0050, heardNote - 0.0015);
    const double last = rmsOver(signal, heardNote - 0.0014, heardNote - 0.0001);
    if (before < 1e-3) return 0.0;  // nothing held before the note
    return 20.0 * std::log10(before / std::max(last, 1e-7));
}

// The first moment (seconds) at or after `from` where the signal is above
// `level`; NaN if none before `to`.
inline double firstSoundAfter(const std::vector<float>& mono, double from, double to, float level) {
    const auto a = static_cast<std::size_t>(std::max(0L, std::lround(from * AUDIO_RATE)));
    const auto b =
        std::min(mono.size(), static_cast<std::size_t>(std::max(0L, std::lround(to * AUDIO_RATE))));
    for (std::size_t i = a; i < b; ++i) {
        if (std::abs(mono[i]) > level) return static_cast<double>(i) / AUDIO_RATE;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace bench

namespace bench {

// The song as the benchmark hears it: its mono sound, its onset curve, its
// strong onsets (seconds), and the chart's notes (seconds of the song).
struct HeardSong {
    std::vector<float> mono;
    std::vector<float> curve;
    std::vector<double> events;
    std::vector<bool> onNote;  // per event: within 20 ms of a chart note
    std::vector<double> notes;
    double firstSound = 0.0;  // seconds: the song's first audible sample
};

inline HeardSong hearSong(std::vector<float> mono, std::vector<double> notes, double upTo) {
    HeardSong s;
    s.mono = std::move(mono);
    s.curve = onsetCurve(s.mono);
    s.notes = std::move(notes);
    std::sort(s.notes.begin(), s.notes.end());
    for (double t : strongOnsets(s.curve)) {
        if (t > upTo) break;
        auto it = std::lower_bound(s.notes.begin(), s.notes.end(), t - 0.020);
        s.events.push_back(t);
        s.onNote.push_back(it != s.notes.end() && *it <= t + 0.020);
    }
    s.firstSound = firstSoundAfter(s.mono, 0.0, 10.0, 0.01f);
    return s;
}

// One stretched rendition of the song, on a line: song second t is due at
// lineStart + t / speed seconds of the signal.
struct Rendition {
    std::vector<double> eventErr;  // ms per event of the song, heard minus due (NaN: not found)
    std::vector<double> noteErr;   // ms per chart note, heard minus due
    std::vector<double> tailDb;    // per chart note after the first: how far the sound falls before it
    double openingMs = 0.0;        // the first sound heard minus its due moment
    double openingDb = 0.0;        // level of the first 20 ms heard against the song's
};

inline Rendition hearRendition(const HeardSong& song, const std::vector<float>& signal,
                               const std::vector<float>& signalCurve, double lineStart, double speed,
                               double upTo) {
    Rendition r;
    constexpr double REACH = 0.030;  // seconds either side of the due moment
    auto due = [&](double t) { return lineStart + t / speed; };
    for (double t : song.events) {
        const double h = heardAt(song.curve, t, signalCurve, due(t), REACH);
        r.eventErr.push_back(1000.0 * (h - due(t)));
    }
    bool first = true;
    for (double n : song.notes) {
        if (n > upTo) break;
        const double h = heardAt(song.curve, n, signalCurve, due(n), REACH);
        r.noteErr.push_back(1000.0 * (h - due(n)));
        if (!first && std::isfinite(h)) r.tailDb.push_back(tailCutDb(signal, h));
        first = false;
    }
    const double open = due(song.firstSound);
    const double heard = firstSoundAfter(signal, open - 0.05, open + 0.1, 0.01f);
    r.openingMs = 1000.0 * (heard - open);
    const double songLevel = rmsOver(song.mono, song.firstSound, song.firstSound + 0.02);
    const double heardLevel = rmsOver(signal, open, open + 0.02);
    r.openingDb = 20.0 * std::log10(std::max(heardLevel, 1e-7) / std::max(songLevel, 1e-7));
    return r;
}

// The offline stretch's own constant lag (seconds): the median of where it
// puts the song's events against t / speed.
inline double offlineLag(const HeardSong& song, const std::vector<float>& curve, double speed, double upTo) {
    std::vector<double> lags;
    for (double t : song.events) {
        if (t > upTo) break;
        const double h = heardAt(song.curve, t, curve, t / speed, 0.08);
        if (std::isfinite(h)) lags.push_back(h - t / speed);
    }
    if (lags.empty()) return 0.0;
    std::nth_element(lags.begin(), lags.begin() + static_cast<long>(lags.size() / 2), lags.end());
    return lags[lags.size() / 2];
}

}  // namespace bench
