#include "player/catcher.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "save/data_manager.h"

namespace sc {

void Catcher::setSkin(const std::string& name) {
    if (name == _skin) {
        return;
    }
    _skin = name;
    if (auto* c = gameObject().getComponentInChildren<SpriteLibraryComponent>()) {
        if (Status loaded = c->load("skin/catcher/" + name); !loaded) {
            Log::error("catcher skin: {}", loaded.message());
        }
    }
}

void Catcher::start() {
    _rig = gameObject().getComponent<Rigidbody2D>();
    if (!animator) {
        animator = gameObject().getComponentInChildren<Animator>();
    }
    const float screenWidth = static_cast<float>(Screen::width());
    float worldScaler = 1.0f / 60.0f;
    if (Camera* cam = Camera::main()) {
        worldScaler = cam->screenToWorld({screenWidth, 0.0f}).x / (screenWidth * 0.5f);
    }
    getWorldPointX = [worldScaler, screenWidth](float x) { return worldScaler * (x - screenWidth * 0.5f); };
}

double Catcher::timeToReach(float distance, float velocity, float within, double limit) const {
    const float mass = _rig ? _rig->mass() : 0.0f;
    const double dt = Time::fixedDeltaTime();
    float remaining = std::abs(distance);
    if (remaining <= within) {
        return 0.0;
    }
    if (mass <= 0.0f || dt <= 0.0) {
        return std::numeric_limits<double>::infinity();
    }
    // Along the line towards the point, as fixedUpdate pulls and the physics
    // step integrates (velocity first, then position).
    float v = velocity;
    for (double t = dt; t <= limit + 1e-9; t += dt) {
        const float force = (std::abs(remaining) > MOVEMENT_THRESHOLD ? ACCELERATION_FACTOR * remaining
                                                                      : -FRICTION_FACTOR * v) -
                            FRICTION_FACTOR * v;
        v = std::clamp(v + force / mass * static_cast<float>(dt), -SPEED_MAXIMUM, SPEED_MAXIMUM);
        remaining -= v * static_cast<float>(dt);
        if (std::abs(remaining) <= within) {
            return t;
        }
    }
    return std::numeric_limits<double>::infinity();
}

Catcher::Motion Catcher::predict(float x, float velocity, float destination, double seconds) const {
    const float mass = _rig ? _rig->mass() : 0.0f;
    const double dt = Time::fixedDeltaTime();
    Motion m{x, velocity};
    if (mass <= 0.0f || dt <= 0.0 || !(seconds > 0.0)) {
        return m;
    }
    const auto steps = static_cast<long>(std::ceil(std::min(seconds, 60.0) / dt - 1e-9));
    // As fixedUpdate: the force from the velocity the step starts with, the
    // speed limit on that velocity, then the step (velocity first).
    for (long i = 0; i < steps; ++i) {
        const float u = m.velocity;
        const float d = destination - m.x;
        const float force =
            (std::abs(d) > MOVEMENT_THRESHOLD ? ACCELERATION_FACTOR * d : -FRICTION_FACTOR * u) -
            FRICTION_FACTOR * u;
        m.velocity = std::clamp(u, -SPEED_MAXIMUM, SPEED_MAXIMUM) + force / mass * static_cast<float>(dt);
        m.x += m.velocity * static_cast<float>(dt);
    }
    return m;
}

void Catcher::updateDestination() {
    // The pointer wins while it is pressed above the bottom band; then the
    // stick, away from its centre; then the keys.
    if (Input::pointerHeld() && getWorldPointX) {
        const Vec2 p = Input::pointerPosition();
        // Touches in the bottom band of the screen (the system's own gesture
        // area) do not steer. Pointer pixels count from the top.
        const float fromBottom = static_cast<float>(Screen::height()) - p.y;
        if (fromBottom > untouchableHeight(Screen::height())) {
            _destination = std::clamp(getWorldPointX(p.x), -MOVING_RANGE, MOVING_RANGE);
            return;
        }
    }
    if (const auto place = stickDestination(Input::stickX())) {
        _destination = *place;
        return;
    }
    const bool left = Input::keyHeld(Key::Left) || Input::keyHeld(Key::A);
    const bool right = Input::keyHeld(Key::Right) || Input::keyHeld(Key::D);
    if (left != right) {
        // Real seconds, so a held key moves as steadily as the frames come;
        // a long frame counts as a short one.
        const float seconds = static_cast<float>(std::min(Time::unscaledDeltaTime(), 0.1));
        const float step = KEY_STEER_SPEED * seconds * (right ? 1.0f : -1.0f);
        _destination = std::clamp(_destination + step, -MOVING_RANGE, MOVING_RANGE);
    }
}

std::optional<float> Catcher::stickDestination(float stickX) {
    const float away = std::abs(stickX);
    if (!(away > STICK_DEAD_ZONE)) {
        return std::nullopt;
    }
    // From the dead zone's edge (the centre of the range) to full tilt (its end).
    const float share = std::min(1.0f, (away - STICK_DEAD_ZONE) / (1.0f - STICK_DEAD_ZONE));
    return (stickX < 0.0f ? -share : share) * MOVING_RANGE;
}

void Catcher::fixedUpdate() {
    Rigidbody2D* rig = _rig.get();
    if (!rig) {
        return;
    }
    const Vec2 u = rig->velocity();
    const float d = _destination - gameObject().position().x;
    Vec2 force =
        std::abs(d) > MOVEMENT_THRESHOLD ? Vec2{ACCELERATION_FACTOR * d, 0.0f} : u * -FRICTION_FACTOR;
    force = force - u * FRICTION_FACTOR;
    rig->addForce(force);
    Vec2 v = rig->velocity();
    const float speed2 = v.dot(v);
    if (speed2 > SPEED_MAXIMUM * SPEED_MAXIMUM) {
        v = v * (SPEED_MAXIMUM / std::sqrt(speed2));
        rig->setVelocity(v);
    }
    if (std::sqrt(speed2) < static_cast<float>(SPEED_TO_TILT)) {
        rig->setRotation(0.0f);
    } else {
        rig->setRotation(v.x < 0.0f ? static_cast<float>(TILT_ANGLE) : -static_cast<float>(TILT_ANGLE));
    }
}

void Catcher::PlayCatchAnimation(int /*type*/) {
    const double now = Time::realtimeSinceStartup();
    if (catchEffect && UI && now - _praiseAt >= PRAISE_SPACING) {
        if (_praise) {
            _praise->destroy();
        }
        GameObject& effect = UI->instantiate(catchEffect, "catch text");
        _praise = Ref<GameObject>(effect);
        _praiseAt = now;
        const auto i = static_cast<std::size_t>(Random::range(0, static_cast<int>(_effectItems.size())));
        if (auto* t = effect.getComponentInChildren<Text>()) {
            t->setText(Localization::translate(_effectItems[i]));
        }
    }
    if (animator) {
        animator->play(ANIM_CATCH);
    }
}

void Catcher::PlayMissAnimation(int /*type*/) {
    if (animator) {
        animator->play(ANIM_MISS);
    }
    if (DataManager::switches().haptics) {
        Haptics::playConstant(1.0f, 0.0f, 0.5f);
    }
}

}  // namespace sc
