/*
 * Releases a trail's pieces one by one from the physics step, counting `_length` down so that
 * `trails[0]` leaves last. That piece's destruction therefore ends the trail: it runs the note's
 * callback and destroys the trail object.
 */
#include "notes/falling_trail.h"

#include "notes/trail_streak.h"

namespace sc {

void FallingTrail::awake() {
    for (auto& piece : trails) {
        if (piece) {
            piece->setVariant(_variant);
        }
    }
    if (trails[0]) {
        Ref<FallingTrail> self(this);
        trails[0]->onFallingDestroy = [self] {
            if (!self) {
                return;
            }
            if (self->onFallingDestroy) {
                // Moved out and cleared before the call, so the callback runs at most once.
                auto cb = std::move(self->onFallingDestroy);
                self->onFallingDestroy = nullptr;
                cb();
            }
            self->gameObject().destroy();
        };
    }
}

void FallingTrail::start() {
    const Vec2 p = gameObject().localPosition();
    gameObject().setLocalPosition({p.x + xOffset, p.y});
}

void FallingTrail::fixedUpdate() {
    if (_length < 1) {
        return;
    }
    // With steps of 0.02 s, 0.07 drops below zero after four subtractions, so pieces leave every
    // 0.08 s.
    if (coolTime < 0.0f) {
        coolTime = INTERVAL;
        // A length of 2 releases index 1, then 0; index 2 stays unused.
        _length -= 1;
        if (Falling* piece = trails[static_cast<std::size_t>(_length)].get()) {
            // Joined to the piece that left before it, of this trail or the
            // one before, so the note's pieces read as one stream.
            if (auto* streak = piece->gameObject().getComponent<TrailStreak>()) {
                Falling* before = lastReleased_.get();
                if (!before && follows) {
                    before = follows->lastReleased();
                }
                streak->ahead = before;
            }
            lastReleased_ = piece;
            piece->gameObject().setActive(true);
            if (Play* play = piece->play.get()) {
                play->thrown.invoke(*piece);
            }
            // Follows activation because this does nothing without a body, which `Falling::awake`
            // looks up when unset.
            piece->setGravityScale(_gravityScale);
            if (piece->body) {
                piece->body->setVelocity(_inititalVelocity);
            }
        }
    }
    coolTime -= static_cast<float>(Time::fixedDeltaTime());
}

}  // namespace sc
