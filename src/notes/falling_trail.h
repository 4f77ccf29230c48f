#pragma once
// One link of a long note's trail: up to three pieces, released one after
// another at least INTERVAL apart, counted in physics steps.

#include <array>
#include <functional>

#include "notes/falling.h"
#include "platform/engine.h"

namespace sc {

class FallingTrail : public Component {
public:
    static constexpr float INTERVAL = 0.07f;
    static constexpr int MAXIMUM_LENGTH = 3;
    static int maximumLength() { return MAXIMUM_LENGTH; }

    std::array<Ref<Falling>, MAXIMUM_LENGTH> trails;
    int length() const { return _length; }
    void setLength(int v) { _length = v; }
    int variant() const { return _variant; }
    void setVariant(int v) { _variant = v; }
    float xOffset = 0.0f;
    float gravityScale() const { return _gravityScale; }
    void setGravityScale(float g) { _gravityScale = g; }
    Vec2 inititalVelocity() const { return _inititalVelocity; }
    void setInititalVelocity(Vec2 v) { _inititalVelocity = v; }
    std::function<void()> onFallingDestroy;
    float coolTime = INTERVAL;
    // The trail object before this one of the same note (none for the first):
    // its last piece is the one this trail's first piece follows.
    Ref<FallingTrail> follows;
    // The piece that left last, or none yet.
    Falling* lastReleased() const { return lastReleased_.get(); }

    void reserveActivation() { gameObject().setActive(true); }

protected:
    void awake() override;
    void start() override;
    void fixedUpdate() override;

private:
    int _length = MAXIMUM_LENGTH;
    int _variant = 1;
    float _gravityScale = 4.0f;
    Vec2 _inititalVelocity;
    Ref<Falling> lastReleased_;
};

}  // namespace sc
