#include "notes/shelf.h"

#include <stdexcept>

#include "notes/fall.h"
#include "notes/falling.h"
#include "notes/thrower.h"

namespace sc {

// --- the probe ---------------------------------------------------------------------

void FallingMeasure::awake() {
    if (!body) {
        body = gameObject().getComponent<Rigidbody2D>();
    }
    releasedAt_ = gameObject().position();
    if (body) {
        // Released from rest on its true path (see notes/fall.h).
        const double dt = Time::fixedDeltaTime();
        const double a = Physics::gravity().y * body->gravityScale();
        body->setVelocity({0.0f, fall::startAt(0.0, a, dt).velocityY});
    }
}

void FallingMeasure::landed() {
    if (!body || !play || fallTime) {
        return;
    }
    // On the true path from rest, the fall time to the line follows from the
    // drop alone; solve it from where the probe is and how fast it goes, as
    // for any thrown object, and add the time it has fallen so far.
    const double dt = Time::fixedDeltaTime();
    const double a = Physics::gravity().y * body->gravityScale();
    const double y = gameObject().position().y - bottomOffset;
    const double v = fall::trueVelocity(body->velocity().y, a, dt);
    auto toLine = fall::timeToLine(y, v, a, play->catchLineY);
    if (!toLine || a >= 0.0) {
        return;
    }
    const double fallen = v / a;  // seconds since it was at rest
    fallTime = fallen + *toLine;
}

// --- the shelf ----------------------------------------------------------------------

void Shelf::setThrowerSkins(const std::vector<std::string>& skins) {
    for (auto& t : throwers) {
        if (t) {
            t->gameObject().destroy();
        }
    }
    throwers.clear();
    std::size_t count = skins.size();
    if (count > defaultThrowers.size()) {
        Log::warn("shelf: {} thrower skins for {} places; the rest stay off the shelf", skins.size(),
                  defaultThrowers.size());
        count = defaultThrowers.size();
    }
    for (std::size_t i = 0; i < count; ++i) {
        GameObject& o = gameObject().instantiate(throwerTemplate, "thrower", /*active=*/false);
        auto* t = o.getComponent<Thrower>();
        if (!t) {
            continue;
        }
        t->index = static_cast<int>(i);
        if (defaultThrowers[i]) {
            o.setPosition(defaultThrowers[i]->gameObject().position());
        }
        t->setSkin(skins[i]);
        throwers.emplace_back(t);
    }
    if (skins.empty()) {
        for (auto& d : defaultThrowers) {
            if (!d) {
                continue;
            }
            // A copy of a default thrower: same place, index and sprite set.
            GameObject& o = gameObject().instantiate(throwerTemplate, "thrower", false);
            auto* t = o.getComponent<Thrower>();
            if (!t) {
                continue;
            }
            t->index = d->index;
            o.setPosition(d->gameObject().position());
            auto* from = d->gameObject().getComponent<SpriteLibraryComponent>();
            auto* to = o.getComponent<SpriteLibraryComponent>();
            if (from && to && from->library()) {
                to->setLibrary(*from->library());
            }
            throwers.emplace_back(t);
        }
    }
    for (auto& d : defaultThrowers) {
        if (d) {
            d->gameObject().setActive(false);  // the slots; the live throwers stand in them
        }
    }
}

void Shelf::start() {
    for (auto& t : throwers) {
        if (t) {
            t->gameObject().setActive(true);
        }
    }
    startRoutine(measureDelay());
}

Routine Shelf::measureDelay() {
    if (_delay != 0.0) {
        co_return;
    }
    if (!fallingMeasure) {
        Log::error("shelf: no fall probe to measure with");
        co_return;
    }
    GameObject& probeObject = gameObject().instantiate(fallingMeasure, "probe", false);
    probeObject.setActive(true);
    Ref<FallingMeasure> probe = probeObject.getComponent<FallingMeasure>();
    const double initTime = Time::time();
    auto standby = std::make_shared<bool>(false);
    ++probesInFlight_;
    if (probe) {
        Ref<Shelf> self(this);
        Ref<FallingMeasure> p = probe;
        FallingMeasure* raw = probe.get();
        raw->onProbeDestroy += [self, initTime, standby, raw] {
            if (self) {
                // The fall time solved on the probe's path when it has one; the
                // time the probe lived otherwise.
                self->_delay = raw->fallTime ? *raw->fallTime : Time::time() - initTime;
                --self->probesInFlight_;
            }
            *standby = true;
        };
    }
    while (!*standby) {
        co_await waitRealtime(0.1);
        if (!probe && !*standby) {
            break;  // the probe went without telling (a failed template)
        }
    }
}

void Shelf::startThrowClock(double countdownDelay) {
    if (!_notes || !play) {
        return;
    }
    if (Falling* stale = nextNote.get(); stale && !stale->gameObject().activeSelf()) {
        // Prepared for a play that ended before its throw: never thrown, it
        // goes without reporting anything.
        stale->onFallingDestroy = nullptr;
        stale->gameObject().destroy();
    }
    nextNote = {};
    currentIndex = startIndex + 1;
    timePassed = -countdownDelay + _delay / play->speed;
    genTime_ = Time::time();
    genClock_ = timePassed;
    loadNextNote(startIndex);
}

Falling* Shelf::prepare(int index) {
    const auto& notes = *_notes;
    if (index < 0 || index >= static_cast<int>(notes.size())) {
        throw std::out_of_range("no note " + std::to_string(index));
    }
    const auto [name, time, duration, velocity, tick] = notes[static_cast<std::size_t>(index)].info();
    const float speed = play ? play->speed : Play::INITIAL_SPEED;
    nextNoteTime = time * chartToSongTime / speed;
    if (!objToDrop) {
        throw std::runtime_error("no falling object template");
    }
    GameObject& o = gameObject().scene().instantiate(objToDrop, "falling", /*active=*/false);
    auto* f = o.getComponent<Falling>();
    if (!f) {
        o.destroy();
        throw std::runtime_error("the falling object template has no Falling");
    }
    nextNote = f;
    // Gravity scaled by the square of the speed, so the fall takes exactly
    // its time at normal speed divided by the speed.
    f->setGravityScale(f->gravityScale() * speed * speed);
    f->type = velocity < velThresholdFallingSize ? FallingType::small : FallingType::big;
    if (throwers.empty()) {
        throw std::runtime_error("the shelf has no thrower");
    }
    f->throwerIndex = Random::range(0, static_cast<int>(throwers.size()));
    f->xOffset = Random::range(0.0f, THROW_RANGE_FACTOR) * (f->throwerIndex <= 0 ? 1.0f : -1.0f);
    if (duration >= _durThresholdTrailed) {
        f->type = FallingType::trailed;
        f->fallingTrail = fallingTrail;
        f->duration = duration * chartToSongTime / speed;
    }
    // Its moment in the song's audio: seconds into the clip.
    f->dueAt = static_cast<double>(time) * chartToSongTime;
    return f;
}

void Shelf::loadNextNote(int index) {
    if (!_notes || index >= static_cast<int>(_notes->size())) {
        nextNote = {};
        return;
    }
    try {
        Falling* f = prepare(index);
        if (index == static_cast<int>(_notes->size()) - 1) {
            // The finish as bound for this play: an object that outlives its
            // play reports to that play, not to the next one.
            f->onFallingDestroy = [finish = onFinish] { finish.invoke(false); };
        }
    } catch (const std::exception& e) {
        Log::error("shelf: note {} could not be prepared: {}", index, e.what());
        if (Falling* held = nextNote.get()) {
            held->onFallingDestroy = [finish = onFinish] { finish.invoke(true); };
        }
    }
}

void Shelf::fixedUpdate() {
    timePassed += Time::fixedDeltaTime();
    Falling* note = nextNote.get();
    if (!play || !play->playing || !note || timePassed < nextNoteTime) {
        return;
    }
    const auto i = static_cast<std::size_t>(note->throwerIndex);
    if (i < throwers.size() && throwers[i]) {
        // How long ago the throw was due, on the exact clock.
        const double exactClock = genClock_ + (Time::time() - genTime_);
        throwers[i]->executeThrow(*note, exactClock - nextNoteTime);
        play->thrown.invoke(*note);
    }
    loadNextNote(currentIndex);
    ++currentIndex;
}

void Shelf::onDestroy() {
    if (Falling* held = nextNote.get()) {
        // Never thrown: it goes with the shelf, without reporting a finish.
        held->onFallingDestroy = nullptr;
        held->gameObject().destroy();
    }
}

}  // namespace sc
