#pragma once
// What a miss leaves on the floor for a while, and the animation behaviour
// that removes an object once a state has played.

#include <optional>

#include "platform/engine.h"
#include "play/kinds.h"
#include "play/play.h"

namespace sc {

class Wreck : public Component {
public:
    // The play whose miss it shows: its sprites.
    Ref<Play> play;
    int lifeSpanMS = 2000;
    Ref<SpriteRenderer> spriteRenderer;
    Ref<Animator> anim;
    FallingType type = FallingType::small;

    int variant();
    GameObject& setWreck(FallingType t, std::optional<int> v);
    void setSprite();
    void destroySelf() { gameObject().destroy(); }

protected:
    void awake() override;
    void start() override;

private:
    Routine lieThenFade();
    std::optional<int> _variant;
};

// Destroys its object once the state it is attached to has played.
class DestroyOnAnimationFinish : public StateBehaviour {
public:
    // On the animator's own clock: real time for one that plays while the
    // game is frozen.
    void onStateEnter(Animator& animator, const AnimationState& state) override;
};

}  // namespace sc
