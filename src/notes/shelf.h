#pragma once
// One row of throwers on the stage's wall. It turns the chart's notes into
// timed throws: each note's object is thrown its fall time ahead of the
// note's moment in the song, so it reaches the catch line on the note. It
// measures the fall time once by dropping a probe to the floor, and tells
// the stage when the object of its last note is gone.

#include <optional>
#include <string>
#include <vector>

#include "charts/chart.h"
#include "platform/engine.h"
#include "play/play.h"

namespace sc {

class Falling;
class Thrower;

// The fall probe: falls like a thrown object and reports when it is gone.
class FallingMeasure : public Component {
public:
    // Raised when the probe is gone.
    Event<> onProbeDestroy;
    // The play whose catch line it measures the fall to.
    Ref<Play> play;
    Ref<Rigidbody2D> body;
    // The fall time from release to the catch line, solved from the probe's
    // path when the floor met it; none before that.
    std::optional<double> fallTime;
    float bottomOffset = 0.0f;

    // Called by the floor on contact, before it destroys the probe.
    void landed();

protected:
    void awake() override;
    void onDestroy() override { onProbeDestroy.invoke(); }

private:
    Vec2 releasedAt_;
};

class Shelf : public Component {
public:
    static constexpr int THROWER_NUMBER = 2;
    static constexpr float THROW_RANGE_FACTOR = 3.25f;

    // The play it throws in: its speed, its playing flag, its events.
    Ref<Play> play;
    Template throwerTemplate;
    std::vector<Ref<Thrower>> defaultThrowers;
    std::vector<Ref<Thrower>> throwers;
    Template objToDrop;
    Template fallingTrail;
    Template fallingMeasure;
    // Seconds of the song per second of the chart (the chart's base tempo
    // over its tempo). The play's speed divides it, once, into seconds of
    // play.
    float chartToSongTime = 1.0f;
    int startIndex = 0;
    Event<bool> onFinish;
    int currentIndex = 0;
    float velThresholdFallingSize = 0.8f;
    double timePassed = 0.0;
    double nextNoteTime = 0.0;
    Ref<Falling> nextNote;

    const std::vector<Note>* notes() const { return _notes ? &*_notes : nullptr; }
    void setNotes(std::vector<Note> notes) { _notes = std::move(notes); }
    float durThresholdTrailed() const { return _durThresholdTrailed; }
    void setDurThresholdTrailed(float v) { _durThresholdTrailed = v; }
    double delay() const { return _delay; }
    void setDelay(double v) { _delay = v; }

    void setThrowerSkins(const std::vector<std::string>& skins);
    // Completes once the fall time is known.
    Routine measureDelay();
    bool measuring() const { return probesInFlight_ > 0; }
    // Starts the throw clock for a play whose first beat comes
    // `countdownDelay` seconds from now, and prepares the first note.
    void startThrowClock(double countdownDelay);
    void loadNextNote(int index);

protected:
    void start() override;
    void fixedUpdate() override;
    void onDestroy() override;

private:
    Falling* prepare(int index);
    std::optional<std::vector<Note>> _notes;
    float _durThresholdTrailed = 0.25f;
    double _delay = 0.0;
    int probesInFlight_ = 0;
    // Game time of startThrowClock and the throw clock's value then: the throw
    // clock's exact value at any moment, for starting late throws on time.
    double genTime_ = 0.0;
    double genClock_ = 0.0;
};

}  // namespace sc
