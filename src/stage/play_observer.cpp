/*
 * Keeps one process-wide list of observers and passes a play's events on to them, in the order
 * they attached. listenTo hooks a Play's events to the forwarding functions here, which reach the
 * observers through tell; forgiveness instead asks them for an answer. The tally is one such
 * observer, turning the events into counts by kind, landing points and timing errors.
 */
#include "stage/play_observer.h"

#include <algorithm>

namespace sc {

namespace {

std::vector<PlayObserver*>& observers() {
    static std::vector<PlayObserver*> list;
    return list;
}

// Over a copy: an observer may detach while it is told.
template <class Fn>
void tell(Fn&& fn) {
    const auto list = observers();
    for (PlayObserver* o : list) {
        fn(*o);
    }
}

// Clamped to the tally arrays' five slots, so a type value of 7 would count in slot 4 rather than
// write past the end.
std::size_t kind(const Falling& f) {
    return static_cast<std::size_t>(std::clamp(static_cast<int>(f.type), 0, 4));
}

}  // namespace

void PlayObservers::attach(PlayObserver& observer) {
    auto& list = observers();
    if (std::find(list.begin(), list.end(), &observer) == list.end()) {
        list.push_back(&observer);
    }
}

void PlayObservers::detach(PlayObserver& observer) { std::erase(observers(), &observer); }
void PlayObservers::detachAll() { observers().clear(); }

void PlayObservers::listenTo(Play& play) {
    play.thrown += [](const Falling& f) { PlayObservers::thrown(f); };
    play.crossed +=
        [](const Falling& f, double at, bool inBasket) { PlayObservers::crossed(f, at, inBasket); };
    play.caught += [](const Falling& f) { PlayObservers::caught(f); };
    play.missed += [](const Falling& f, Vec2 where) { PlayObservers::missed(f, where); };
    // Assigned, not added like the handlers above: this replaces whatever forgives held before.
    play.forgives = [](const Falling& f) { return PlayObservers::forgiven(f); };
}

void PlayObservers::thrown(const Falling& object) {
    tell([&](PlayObserver& o) { o.thrown(object); });
}
void PlayObservers::crossed(const Falling& object, double at, bool inBasket) {
    tell([&](PlayObserver& o) { o.crossed(object, at, inBasket); });
}
void PlayObservers::caught(const Falling& object) {
    tell([&](PlayObserver& o) { o.caught(object); });
}
void PlayObservers::missed(const Falling& object, Vec2 where) {
    tell([&](PlayObserver& o) { o.missed(object, where); });
}
void PlayObservers::loopPlayed(float speed) {
    tell([&](PlayObserver& o) { o.loopPlayed(speed); });
}
void PlayObservers::loopEnded(float speed) {
    tell([&](PlayObserver& o) { o.loopEnded(speed); });
}
bool PlayObservers::forgiven(const Falling& object) {
    // The first observer to forgive settles it and the rest are not asked; with none attached,
    // nothing is forgiven. This walks the live list, not a copy, so forgives must not attach or
    // detach.
    return std::any_of(observers().begin(), observers().end(),
                       [&](const PlayObserver* o) { return o->forgives(object); });
}

// --- the tally ---------------------------------------------------------------------

void PlayTally::thrown(const Falling& object) { ++thrownByKind[kind(object)]; }
void PlayTally::caught(const Falling& object) { ++caughtByKind[kind(object)]; }

void PlayTally::missed(const Falling& object, Vec2 where) {
    ++missedByKind[kind(object)];
    if (object.type != FallingType::trail) {
        missedAt.push_back(where);
    }
}

void PlayTally::clear() {
    thrownByKind = {};
    caughtByKind = {};
    missedByKind = {};
    arrivalErrors.clear();
    arrivalSpeeds.clear();
    loopSpeeds.clear();
    missedAt.clear();
    crossings.clear();
}

void PlayTally::crossed(const Falling& object, double at, bool /*inBasket*/) {
    if (!object.dueAt) {
        return;
    }
    const float speed = object.play ? object.play->speed : Play::INITIAL_SPEED;
    // Recorded before the song clock is checked, so crossings can hold more entries than
    // arrivalErrors, and their indexes need not match.
    crossings.push_back({at, object.gameObject().id(), speed});
    const SongClock& song = SongClock::main();
    if (!song.playing() || song.rate() <= 0.0) {
        return;
    }
    // Positive is late. Due at 10.0 and crossing at song position 10.1 with rate 2 gives 0.05
    // seconds of play. The check above keeps the rate from being zero. Errors and speeds are
    // pushed together, so they share an index.
    arrivalErrors.push_back((song.positionAt(at) - *object.dueAt) / song.rate());
    arrivalSpeeds.push_back(speed);
}

}  // namespace sc
