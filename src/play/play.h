#pragma once
// One play on the stage: what its shelves, throwers, falling objects, trails,
// wrecks, floor, catcher and the stage itself share. The stage scene's
// builder makes one Play and hands it, by reference, to every object it
// builds from a template, so nothing reads this from a class static and a
// new stage scene starts from a fresh one.
//
// Two kinds of events. The stage's rules (handleCatch, handleMiss) are
// attached while a play runs: with none attached a catch or a miss counts
// nothing and is not told. The play's news (thrown, crossed, caught,
// missed) go to whoever watches it: the observers of the headless runner,
// the benchmarks and the tests.

#include <functional>
#include <optional>

#include "platform/engine.h"
#include "play/kinds.h"

namespace sc {

class Falling;

class Play : public Component {
public:
    static constexpr float INITIAL_SPEED = 1.0f;
    static constexpr int INITIAL_LIVES = 3;
    // Real seconds an object lies on the floor before its miss counts: a
    // catch in that moment still saves it.
    static constexpr double MISS_GRACE_SECONDS = 0.128;

    // The playback speed of the loop under way: seconds of the song per
    // second of play. The stage sets it once a loop; every shelf reads it
    // from here, and nothing else carries it.
    float speed = INITIAL_SPEED;
    // From the swipe that starts a play to its end.
    bool playing = false;
    // The stage is built and a play can start.
    bool standby = false;
    // A resumed play is being counted in: time is held until the bar ends.
    bool countingIn = false;
    int lives = INITIAL_LIVES;
    int score = 0;
    // World y of the catch line: the top of the floor's collider, which the
    // floor sets here as it wakes.
    float catchLineY = 0.0f;

    // The falling objects' sprites (a category per kind, "streak" and
    // "broken"); none when they could not be loaded.
    const SpriteLibrary* fallingSkins() const { return fallingSkins_ ? &*fallingSkins_ : nullptr; }
    void setFallingSkins(std::optional<SpriteLibrary> skins) { fallingSkins_ = std::move(skins); }

    // The stage's rules, while a play runs: a catch (the object's kind as an
    // integer) and a miss (kind, look variant, landing point).
    Event<int> handleCatch;
    Event<FallingType, std::optional<int>, Vec2> handleMiss;

    // An object left its thrower (a note object) or its trail (a piece).
    Event<const Falling&> thrown;
    // Its lowest point crossed the catch line at game time `at` (seconds),
    // inside the basket or not.
    Event<const Falling&, double, bool> crossed;
    Event<const Falling&> caught;
    // Missed; the point is where it landed on the catch line.
    Event<const Falling&, Vec2> missed;
    // True: this miss costs nothing (practice). None: every miss counts.
    std::function<bool(const Falling&)> forgives;

    bool forgiven(const Falling& object) const { return forgives && forgives(object); }

private:
    std::optional<SpriteLibrary> fallingSkins_;
};

}  // namespace sc
