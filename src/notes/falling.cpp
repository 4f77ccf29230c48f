#include "notes/falling.h"

#include <algorithm>
#include <cmath>

#include "notes/fall.h"
#include "notes/falling_trail.h"
#include "notes/floor.h"
#include "stage/stage.h"

namespace sc {

const char* Falling::typeName(Type t) {
    switch (t) {
        case Type::trail: return "trail";
        case Type::small: return "small";
        case Type::big: return "big";
        case Type::trailed: return "trailed";
    }
    return "small";
}

int Falling::variant() {
    if (!_variant) {
        _variant = Random::range(1, 4);
    }
    return *_variant;
}

void Falling::awake() {
    if (!body) {
        body = gameObject().getComponent<Rigidbody2D>();
    }
    if (!spriteRenderer) {
        spriteRenderer = gameObject().getComponent<SpriteRenderer>();
    }
    if (spriteRenderer && !spriteRenderer->hasSprite()) {
        if (const SpriteLibrary* skins = Stage::fallingSkins()) {
            spriteRenderer->setSprite(skins->getSprite(typeName(type), std::to_string(variant())));
        }
    }
    if (spriteRenderer && !colorPallettes.empty()) {
        spriteRenderer->color =
            colorPallettes[static_cast<std::size_t>(Random::range(0, static_cast<int>(colorPallettes.size())))];
    }
}

void Falling::start() {
    initLocalPosition = gameObject().localPosition();
    offsetLocalPosition = initLocalPosition + Vec2{xOffset, 0.0f};
    if (body) {
        body->setAngularVelocity(Random::range(-270.0f, 270.0f));
    }
    if (type == Type::trailed) {
        generateTrailNote(duration, gameObject().position(), onFallingDestroy);
    }
}

void Falling::fixedUpdate() {
    lifeTime += SPEED_LERP;
    const float t = clamp01(lifeTime);
    const Vec2 p = gameObject().localPosition();
    gameObject().setLocalPosition(
        {initLocalPosition.x + (offsetLocalPosition.x - initLocalPosition.x) * t, p.y});
}

int Falling::generateTrailNote(float trailDuration, Vec2 initialPosition, std::function<void()> cb) {
    // Whole pieces every TRAIL_INTERVAL, then a shorter last one for what is
    // left; counted as whole numbers, so no length can make this run away.
    const double seconds = std::isfinite(trailDuration) ? std::max(0.0f, trailDuration) : 0.0;
    const double wholeCount = std::floor(seconds / TRAIL_INTERVAL);
    const int whole = static_cast<int>(std::min<double>(wholeCount, MAX_TRAIL_PIECES));
    const int lastLength =
        wholeCount >= MAX_TRAIL_PIECES
            ? 0
            : static_cast<int>(std::floor((seconds - wholeCount * TRAIL_INTERVAL) * 3.0 * 4.0));
    const int pieces = whole + (lastLength > 0 ? 1 : 0);
    int a = 0;
    Ref<FallingTrail> last;
    while (a < pieces) {
        const int length = a < whole ? FallingTrail::maximumLength() : lastLength;
        if (!fallingTrail) {
            break;
        }
        GameObject& o = gameObject().scene().instantiate(fallingTrail, "trail", /*active=*/false);
        o.setPosition(initialPosition);
        o.setRotation(0.0f);
        auto* trail = o.getComponent<FallingTrail>();
        if (!trail) {
            o.destroy();
            break;
        }
        last = trail;
        trail->setGravityScale(gravityScale());
        trail->setVariant(variant());
        trail->setLength(length);
        const Ref<FallingTrail> ref(trail);
        const double delay = a * TRAIL_INTERVAL;
        if (delay <= 0.0) {
            trail->reserveActivation();
        } else {
            trail->invoke([ref] {
                if (ref) ref->reserveActivation();
            }, delay);
        }
        trail->setInititalVelocity(body ? body->velocity() : Vec2{});
        trail->xOffset = xOffset;
        ++a;
    }
    if (last) {
        last->onFallingDestroy = std::move(cb);
    } else if (cb) {
        // Too short for a single piece: the note ends with this object, so its
        // callback (a shelf's finish) goes with it rather than getting lost.
        onFallingDestroy = std::move(cb);
        wasShortTrailed_ = true;
    }
    return a;
}

void Falling::recordArrival() {
    if (arrivalRecorded_ || !dueAt || !body) {
        return;
    }
    arrivalRecorded_ = true;
    const double a = Physics::gravity().y * body->gravityScale();
    const double dt = Time::fixedDeltaTime();
    const double y = gameObject().position().y - bottomOffset;
    const double v = fall::trueVelocity(body->velocity().y, a, dt);
    auto t = fall::timeToLine(y, v, a, Floor::catchLineY);
    if (!t) {
        return;
    }
    crossedAt = Time::time() + *t;
    Stage::recordArrival(*this);
}

void Falling::onTriggerEnter(GameObject& other) {
    if (other.compareTag("floor")) {
        recordArrival();
        if (!touchedFloor_) {
            touchedFloor_ = true;
            startBackgroundRoutine(missAfterGrace());
        }
    } else if (other.compareTag("catcher")) {
        recordArrival();
        if (!Stage::handleCatch.empty()) {
            Stage::handleCatch.invoke(static_cast<int>(type));
        }
        gameObject().destroy();
    }
}

Routine Falling::missAfterGrace() {
    co_await waitRealtime(Stage::destroyDelayMS() / 1000.0);
    if (gameObject().isDestroying()) {
        co_return;  // caught or cleared meanwhile
    }
    if (!Stage::handleMiss.empty()) {
        Stage::handleMiss.invoke(type, variant(), gameObject().position());
    }
    gameObject().destroy();
}

void Falling::onDestroy() {
    if ((type != Type::trailed || wasShortTrailed_) && onFallingDestroy) {
        auto cb = std::move(onFallingDestroy);
        onFallingDestroy = nullptr;
        cb();
    }
}

}  // namespace sc
