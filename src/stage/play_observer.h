#pragma once
// Watching a play from outside the game: the headless runner, the benchmarks
// and the tests attach observers and hear of every throw, every crossing of
// the catch line, every catch and miss and every finished loop. The game
// keeps no statistics of its own for them.
//
// Practice is an observer too: one that forgives misses makes them cost
// nothing (no life, no freeze, no wreck); the miss is still told.

#include <array>
#include <cstdint>
#include <vector>

#include "notes/falling.h"
#include "play/play.h"

namespace sc {

class PlayObserver {
public:
    virtual ~PlayObserver() = default;
    // An object left its thrower (a note object) or its trail (a piece).
    virtual void thrown(const Falling& /*object*/) {}
    // The object's lowest point crossed the catch line at game time `at`
    // (seconds, solved within the physics step), inside the basket or not.
    virtual void crossed(const Falling& /*object*/, double /*at*/, bool /*inBasket*/) {}
    virtual void caught(const Falling& /*object*/) {}
    // The object was missed; `where` is its landing point on the catch line.
    virtual void missed(const Falling& /*object*/, Vec2 /*where*/) {}
    // The last object of the loop played at `speed` is gone from every
    // shelf; its finish (the save, the leaderboard) follows.
    virtual void loopPlayed(float /*speed*/) {}
    // That finish is done; the next loop at a faster speed follows.
    virtual void loopEnded(float /*speed*/) {}
    // True: this miss costs nothing (practice).
    virtual bool forgives(const Falling& /*object*/) const { return false; }
};

// The observers attached now. Attaching twice attaches once.
namespace PlayObservers {
void attach(PlayObserver& observer);
void detach(PlayObserver& observer);
void detachAll();

// Tells the attached observers of this play's throws, crossings, catches
// and misses, and asks them whether a miss is forgiven. The stage does this
// for the play it runs.
void listenTo(Play& play);

void thrown(const Falling& object);
void crossed(const Falling& object, double at, bool inBasket);
void caught(const Falling& object);
void missed(const Falling& object, Vec2 where);
void loopPlayed(float speed);
void loopEnded(float speed);
bool forgiven(const Falling& object);
}  // namespace PlayObservers

// Counts a play by kind (indexed by the value of FallingType), with every
// note object's arrival error against the song clock. Attaches itself for
// its lifetime.
class PlayTally : public PlayObserver {
public:
    PlayTally() { PlayObservers::attach(*this); }
    ~PlayTally() override { PlayObservers::detach(*this); }
    PlayTally(const PlayTally&) = delete;
    PlayTally& operator=(const PlayTally&) = delete;

    std::array<int, 5> thrownByKind{};
    std::array<int, 5> caughtByKind{};
    std::array<int, 5> missedByKind{};
    // Seconds of play (song seconds over the song's rate) from each note
    // object's note to its crossing, signed; with the speed it fell at.
    std::vector<double> arrivalErrors;
    std::vector<float> arrivalSpeeds;
    std::vector<float> loopSpeeds;  // one entry per finished loop
    std::vector<Vec2> missedAt;     // landing points of missed note objects
    // Every note object's crossing of the catch line, in game time, with the
    // object's id and the playback speed.
    struct Crossing {
        double gameTime;
        std::uint64_t object;
        float speed;
    };
    std::vector<Crossing> crossings;

    // Forgets everything counted so far.
    void clear();

    void thrown(const Falling& object) override;
    void crossed(const Falling& object, double at, bool inBasket) override;
    void caught(const Falling& object) override;
    void missed(const Falling& object, Vec2 where) override;
    void loopEnded(float speed) override { loopSpeeds.push_back(speed); }
};

}  // namespace sc
