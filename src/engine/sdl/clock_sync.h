#pragma once
// Keeping the game clock on the song's audio clock.
//
// The sound device plays at its own rate, which is never exactly the rate
// of the performance counter, and starts a song a latency after play() is
// called. So the windowed loop nudges the real seconds of every frame by a
// small share of the difference between where the song is heard and where
// the game clock puts it. The nudge is capped at a few per cent of the
// frame, so the game never jumps, and it does nothing while the game is
// frozen or no song plays.

#include <optional>

#include "engine/sdl/mixer.h"

namespace sc::detail {

constexpr double CLOCK_GAIN = 0.08;       // share of the difference taken per frame
constexpr double CLOCK_MAX_NUDGE = 0.05;  // at most this share of a frame

// The real seconds to give the engine for a frame that took realSeconds.
inline double syncedFrameSeconds(double realSeconds, const std::optional<Mixer::SongClock>& song,
                                 float timeScale) {
    if (!song || timeScale <= 0.0f || song->pitch <= 0.0f || realSeconds <= 0.0) {
        return realSeconds;
    }
    // Game seconds the game clock is behind the ear, then real seconds.
    const double behind = (song->heard - song->game) / song->pitch / timeScale;
    const double cap = CLOCK_MAX_NUDGE * realSeconds;
    return realSeconds + std::clamp(CLOCK_GAIN * behind, -cap, cap);
}

}  // namespace sc::detail
