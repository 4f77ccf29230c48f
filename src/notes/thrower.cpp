#include "notes/thrower.h"

#include "notes/fall.h"
#include "notes/falling.h"

#include <algorithm>
#include <cmath>

namespace sc {

void Thrower::setSkin(const std::string& name) {
    if (name == _skin) {
        return;
    }
    _skin = name;
    if (auto* c = gameObject().getComponent<SpriteLibraryComponent>()) {
        if (Status loaded = c->load("skin/thrower/" + name); !loaded) {
            Log::error("thrower skin: {}", loaded.message());
        }
    }
}

void Thrower::start() {
    if (!animator) {
        animator = gameObject().getComponentInChildren<Animator>();
    }
    if (index % 2 == 0) {
        if (auto* r = gameObject().getComponentInChildren<SpriteRenderer>()) {
            r->flipX = !r->flipX;
        }
    }
}

void Thrower::executeThrow(Falling& falling, double age) {
    if (animator) {
        animator->play(ANIM_THROW);
    }
    GameObject& o = falling.gameObject();
    const Vec2 from = gameObject().position();
    o.setPosition(from);
    o.setActive(true);
    // The body is integrated from the start of this step; give it the place
    // and speed it has on its true path at that moment.
    if (falling.body && play) {
        const double dt = Time::fixedDeltaTime();
        const double a = Physics::gravity().y * falling.body->gravityScale();
        // A throw found long past due (the play stood still, a long frame)
        // would start below the floor and fall forever unseen; it arrives
        // at the catch line now instead.
        const double drop = from.y - falling.bottomOffset - play->catchLineY;
        if (a < 0.0 && drop > 0.0) {
            age = std::min(age, std::sqrt(2.0 * drop / -a));
        }
        const auto s = fall::startAt(age - dt, a, dt);
        o.setPosition({from.x, from.y + s.offsetY});
        falling.body->setVelocity({0.0f, s.velocityY});
    }
}

}  // namespace sc
