#pragma once
// The playhead of an audio source. Headless, a playing source's position is
// the game time since it started, times its pitch (the virtual clock). A
// sound device is an AudioOutput: it hears about every change of a source's
// play state and reports what is heard instead.

#include "platform/audio.h"

namespace sc {

struct AudioSource::Playhead {
    bool playing = false;
    double basePosition = 0.0;  // seconds into the clip at baseTime
    double baseTime = 0.0;      // game time of the last (re)start
    float basePitch = 1.0f;
    // Counts play() and setTime(): a device restarts its voice from
    // basePosition when this moves.
    unsigned restarts = 0;
};

namespace detail {

// Where sources are heard. Called on the main thread only.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // The source was played, paused, resumed, stopped or moved (setTime).
    virtual void sourceChanged(AudioSource& source) = 0;
    // The source is being destroyed.
    virtual void sourceGone(AudioSource& source) = 0;
    // Seconds into the clip of what is heard now; unclamped by loop or length.
    virtual double heardTime(const AudioSource& source) const = 0;
};

// The device in use; null headless. The device installs and removes itself.
AudioOutput* audioOutput();
void setAudioOutput(AudioOutput* output);

// The position the game clock gives a source: where the headless clock puts
// it, unclamped. The device's clock correction compares it with heardTime.
double virtualTime(const AudioSource& source);

}  // namespace detail
}  // namespace sc
