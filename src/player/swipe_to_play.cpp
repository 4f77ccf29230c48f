/*
 * Turns pointer and key input into a single onSwipe per showing. The pointer handlers record where
 * a press began, update measures the distance from there or accepts a key, and the isAlreadyStart
 * latch then stops further polling until onEnable clears it.
 */
#include "player/swipe_to_play.h"

namespace sc {

void SwipeToPlay::handlePointerDown() {
    isPointerDown = true;
    initPointerPos = Input::pointerPosition();
}

void SwipeToPlay::handlePointerUp() { isPointerDown = false; }

void SwipeToPlay::onEnable() {
    if (animatedStart && animator) {
        animator->play("fade_in");
    }
    isAlreadyStart = false;
    shownInFrame_ = Time::frameCount();
}

bool SwipeToPlay::uncovered() const {
    const Vec2 middle{0.5f * static_cast<float>(Screen::width()),
                      0.5f * static_cast<float>(Screen::height())};
    // The hit may land on a child of this control, so its parents are searched too; no hit at all
    // counts as covered.
    for (const GameObject* o = UI::hitTest(middle); o; o = o->parent()) {
        if (o == &gameObject()) {
            return true;
        }
    }
    return false;
}

void SwipeToPlay::update() {
    if (isAlreadyStart) {
        return;
    }
    const bool keyed = Time::frameCount() != shownInFrame_ &&
                       (Input::keyPressed(Key::Space) || Input::keyPressed(Key::Enter)) && uncovered();
    const bool swiped = isPointerDown && (Input::pointerPosition() - initPointerPos).length() >
                                             static_cast<float>(swipeThreshold);
    if (keyed || swiped) {
        isPointerDown = false;
        isAlreadyStart = true;
        onSwipe.invoke();
    }
}

}  // namespace sc
