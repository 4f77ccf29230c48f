#pragma once
// The playhead of an audio source. Headless, a playing source's position is
// the game time since it started, times its pitch; a sound device replaces
// that with the samples it has played (and sets device* below).

#include "platform/audio.h"

namespace sc {

struct AudioSource::Playhead {
    bool playing = false;
    double basePosition = 0.0;  // seconds into the clip at baseTime
    double baseTime = 0.0;      // game time of the last (re)start
    float basePitch = 1.0f;
};

}  // namespace sc
