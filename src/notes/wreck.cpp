/*
 * Gives a missed object its broken sprite, lets it lie for lifeSpanMS of real time and then plays
 * its fade. A separate state behaviour destroys an animator's object once the entered state's
 * length has passed.
 */
#include "notes/wreck.h"

namespace sc {

int Wreck::variant() {
    // Drawn on first use and then kept, so the look stays the same; setWreck with no value clears
    // it for a new draw.
    if (!_variant) {
        _variant = Random::range(1, 4);
    }
    return *_variant;
}

void Wreck::awake() {
    if (!spriteRenderer) {
        spriteRenderer = gameObject().getComponent<SpriteRenderer>();
    }
    if (!anim) {
        anim = gameObject().getComponent<Animator>();
    }
}

GameObject& Wreck::setWreck(FallingType t, std::optional<int> v) {
    type = t;
    _variant = v;
    setSprite();
    return gameObject();
}

void Wreck::setSprite() {
    // A sprite already set wins, so the call from start keeps what setWreck chose.
    if (!spriteRenderer || spriteRenderer->hasSprite()) {
        return;
    }
    if (const SpriteLibrary* skins = play ? play->fallingSkins() : nullptr) {
        const std::string label = std::string(fallingTypeName(type)) + "_" + std::to_string(variant());
        spriteRenderer->setSprite(skins->getSprite("broken", label));
    }
}

void Wreck::start() {
    const Vec2 p = gameObject().position();
    gameObject().setPosition({p.x, p.y + Random::range(0.0f, 1.25f)});
    setSprite();
    startBackgroundRoutine(lieThenFade());
}

Routine Wreck::lieThenFade() {
    co_await waitRealtime(lifeSpanMS / 1000.0);
    if (anim) {
        anim->play("fade_out");
    }
}

}  // namespace sc

namespace sc {

void DestroyOnAnimationFinish::onStateEnter(Animator& animator, const AnimationState& state) {
    if (!animator.unscaledTime) {
        animator.gameObject().destroy(state.length);
        return;
    }
    // The target is a parameter, not a capture: the routine keeps its parameters, while the lambda
    // itself is gone when this method returns.
    auto later = [](Ref<GameObject> target, double seconds) -> Routine {
        co_await waitRealtime(seconds);
        if (target) {
            target->destroy();
        }
    };
    animator.startBackgroundRoutine(later(Ref<GameObject>(animator.gameObject()), state.length));
}

}  // namespace sc
