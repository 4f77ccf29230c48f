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
}

void SwipeToPlay::update() {
    if (!isPointerDown || isAlreadyStart) {
        return;
    }
    const float distance = (Input::pointerPosition() - initPointerPos).length();
    if (distance > static_cast<float>(swipeThreshold)) {
        isPointerDown = false;
        isAlreadyStart = true;
        onSwipe.invoke();
    }
}

}  // namespace sc
