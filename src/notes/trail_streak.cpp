/*
 * Keeps a line stretched from a trail piece down to the piece ahead of it, measured again after
 * each physics step until the component is destroyed.
 */
#include "notes/trail_streak.h"

namespace sc {

void TrailStreak::awake() {
    if (!line) {
        return;
    }
    // The stream takes the colour of its pieces: the same variant's line.
    auto* piece = gameObject().getComponent<Falling>();
    const SpriteLibrary* skins = piece && piece->play ? piece->play->fallingSkins() : nullptr;
    if (!line->hasSprite() && skins && piece) {
        line->setSprite(skins->getSprite("streak", std::to_string(piece->variant())));
    }
    Ref<TrailStreak> self(this);
    stepHandler_ = Physics::stepped().add([self] {
        if (self) self->stretch();
    });
    // Once now as well, so the line is set before the next step comes.
    stretch();
}

void TrailStreak::onDestroy() {
    if (stepHandler_ != 0 && Engine::exists()) {
        Physics::stepped().remove(stepHandler_);
        stepHandler_ = 0;
    }
}

void TrailStreak::stretch() {
    if (!line || !line->hasSprite()) {
        return;
    }
    if (!gameObject().activeInHierarchy()) {
        line->setEnabled(false);
        return;
    }
    Falling* before = ahead.get();
    const bool there =
        before && !before->gameObject().isDestroying() && before->gameObject().activeInHierarchy();
    const float gap = there ? gameObject().position().y - before->gameObject().position().y : 0.0f;
    // A missing or inactive piece ahead also ends here, as its gap is 0.
    if (gap <= 0.0f) {
        line->setEnabled(false);
        return;
    }
    // Doubled for the sprite's empty upper half: a gap of 1.5 draws 3 high, and length() halves it
    // back.
    line->drawSize = {line->sprite()->size().x, 2.0f * gap};
    line->setEnabled(true);
}

float TrailStreak::length() const { return line && line->enabled() ? line->drawSize.y * 0.5f : 0.0f; }

}  // namespace sc
