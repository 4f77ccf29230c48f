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
    // The game clock reads the end of the last frame; the ear is at now. The
    // real seconds that would bring the game clock to the ear exactly:
    const double needed = (song->heard - song->game) / song->pitch / timeScale;
    const double cap = CLOCK_MAX_NUDGE * realSeconds;
    return realSeconds + std::clamp(CLOCK_GAIN * (needed - realSeconds), -cap, cap);
}

}  // namespace sc::detail
