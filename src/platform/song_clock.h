#pragma once
// The song clock: the one answer to "where is the song's audio now". The
// game tells it which source plays the song; the game's timing, the clock
// correction of the windowed loop and the tests all ask it, instead of
// rebuilding the position from a source's fields in several places.
//
// Headless, a source's position follows the game clock (it advances by the
// source's pitch per second of game time). With a sound device it is what the
// player hears, so the two can differ by the device's latency and rate; the
// clock correction reads both and steers the game clock onto the heard one.

#include "platform/audio.h"
#include "platform/object.h"

namespace sc {

class SongClock {
public:
    // The clock of the running engine.
    static SongClock& main();

    // The source that plays the song; none stops the clock.
    void follow(AudioSource* source) { source_ = source; }
    AudioSource* source() const { return source_.get(); }

    // True while the song plays: started, not paused, not at its end.
    bool playing() const;
    // Seconds into the song's audio heard now; 0 without a song.
    double position() const;
    // Seconds into the song's audio at a game time near now (a moment within
    // the current physics step, say), moving at rate() while the song plays.
    double positionAt(double gameTime) const;
    // Seconds of song audio per second of game time (the source's pitch).
    double rate() const;
    // Seconds into the song where the game clock alone puts it. Headless it
    // is position(); with a sound device, the clock correction compares the
    // two.
    double gamePosition() const;

private:
    Ref<AudioSource> source_;
};

}  // namespace sc
