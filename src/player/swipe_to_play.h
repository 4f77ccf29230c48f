#pragma once
// A full-screen control that waits for one swipe and then raises onSwipe:
// at most once each time it is shown.

#include "platform/engine.h"

namespace sc {

class SwipeToPlay : public Component, public PointerTarget {
public:
    int swipeThreshold = 400;  // screen pixels
    Ref<Animator> animator;
    bool animatedStart = false;
    bool isPointerDown = false;
    bool isAlreadyStart = false;
    Vec2 initPointerPos;
    Event<> onSwipe;

    void handlePointerDown();
    void handlePointerUp();

    void onPointerDown() override { handlePointerDown(); }
    void onPointerUp() override { handlePointerUp(); }

protected:
    void onEnable() override;
    void update() override;
};

}  // namespace sc
