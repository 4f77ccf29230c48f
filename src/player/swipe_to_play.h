#pragma once
// A full-screen control that waits for one swipe and then raises onSwipe:
// at most once each time it is shown. Space, Enter or a game controller's A
// button count as a swipe too, while nothing is shown over the control (a
// press in the middle of the screen would reach it).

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

private:
    bool uncovered() const;
    // A key pressed in the frame that showed the control was meant for what
    // was there before it (the button that ended a play, say).
    long long shownInFrame_ = -1;
};

}  // namespace sc
