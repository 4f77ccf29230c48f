#pragma once
// What a miss leaves on the floor for a while, and the animation behaviour
// that removes an object once a state has played.

#include <optional>

#include "notes/falling.h"
#include "platform/engine.h"

namespace sc {

class Wreck : public Component {
public:
    int lifeSpanMS = 2000;
    Ref<SpriteRenderer> spriteRenderer;
    Ref<Animator> anim;
    Falling::Type type = Falling::Type::small;

    int variant();
    GameObject& setWreck(Falling::Type t, std::optional<int> v);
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
