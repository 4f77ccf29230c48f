#pragma once
// Keeping the game clock on the song's audio clock.
//
// The sound device plays at its own rate, which is never exactly the rate
// of the performance counter (SDL's dummy driver is some per cent fast), and
// starts a song a latency after play() is called. So the windowed loop
// nudges the real seconds of every frame towards where the song is heard: a
// small share of the difference (proportional), plus a slowly learnt rate
// difference between the device and the counter (integral), so a device
// that runs fast or slow does not leave a standing offset. The nudge is
// capped at a share of the frame, so the game never jumps for a small
// difference, and nothing is nudged while the game is frozen or no song
// plays. Past SNAP_SECONDS (a hitch of the game's thread, a device stall)
// nudging would take seconds, so the clock is set right at once: a frame
// long enough to catch up (the engine's longest frame caps it, so it may
// take a few), or a frame that stands still while the sound catches up.

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/sdl/mixer.h"

namespace sc::detail {

class ClockSync {
public:
    static constexpr double GAIN = 0.08;          // share of the difference taken per frame
    static constexpr double RATE_GAIN = 0.002;    // share of it learnt as a rate per frame
    static constexpr double MAX_NUDGE = 0.1;      // at most this share of a frame
    static constexpr double SNAP_SECONDS = 0.02;  // a difference set right at once

    // The real seconds to give the engine for a frame that took realSeconds.
    double frameSeconds(double realSeconds, const std::optional<Mixer::SongClock>& song, float timeScale) {
        if (!song || timeScale <= 0.0f || song->pitch <= 0.0f || realSeconds <= 0.0) {
            return realSeconds;
        }
        if (song->source != source_) {
            source_ = song->source;
            rate_ = 0.0;
        }
        // The game clock reads the end of the last frame; the ear is at now.
        // The real seconds that would bring the game clock to the ear:
        const double needed = (song->heard - song->game) / song->pitch / timeScale;
        const double error = needed - realSeconds;
        if (std::abs(error) > SNAP_SECONDS) {
            return std::max(0.0, needed);
        }
        const double cap = MAX_NUDGE * realSeconds;
        rate_ = std::clamp(rate_ + RATE_GAIN * error / realSeconds, -MAX_NUDGE, MAX_NUDGE);
        return realSeconds + std::clamp(GAIN * error + rate_ * realSeconds, -cap, cap);
    }

private:
    const AudioSource* source_ = nullptr;
    double rate_ = 0.0;  // learnt device rate less the counter's, a fraction
};

}  // namespace sc::detail
