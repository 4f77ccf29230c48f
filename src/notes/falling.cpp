#include "notes/falling.h"

#include <algorithm>
#include <cmath>

#include "notes/basket.h"
#include "notes/contact.h"
#include "notes/fall.h"
#include "notes/falling_trail.h"

namespace sc {

int Falling::variant() {
    if (!_variant) {
        _variant = Random::range(1, 4);
    }
    return *_variant;
}

void Falling::awake() {
    // From the throw on, before the start step: an object thrown long past
    // due crosses the line in the very step that throws it.
    Ref<Falling> self(this);
    stepHandler_ = Physics::stepped().add([self] {
        if (self) self->judgeStep();
    });
    if (!body) {
        body = gameObject().getComponent<Rigidbody2D>();
    }
    if (!spriteRenderer) {
        spriteRenderer = gameObject().getComponent<SpriteRenderer>();
    }
    if (spriteRenderer && !spriteRenderer->hasSprite()) {
        if (const SpriteLibrary* skins = play ? play->fallingSkins() : nullptr) {
            spriteRenderer->setSprite(skins->getSprite(typeName(type), std::to_string(variant())));
        }
    }
    if (spriteRenderer && !colorPallettes.empty()) {
        spriteRenderer->color = colorPallettes[static_cast<std::size_t>(
            Random::range(0, static_cast<int>(colorPallettes.size())))];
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
        const Ref<FallingTrail> before = last;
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
        trail->follows = before;
        trail->setGravityScale(gravityScale());
        trail->setVariant(variant());
        trail->setLength(length);
        const Ref<FallingTrail> ref(trail);
        const double delay = a * TRAIL_INTERVAL;
        if (delay <= 0.0) {
            trail->reserveActivation();
        } else {
            trail->invoke(
                [ref] {
                    if (ref) ref->reserveActivation();
                },
                delay);
        }
        trail->setInititalVelocity(body ? body->velocity() : Vec2{});
        trail->xOffset = xOffset;
        ++a;
    }
    if (last) {
        last->onFallingDestroy = std::move(cb);
        trailCarriesCallback_ = true;
        onFallingDestroy = nullptr;
    } else {
        // Too short for a single piece: the note ends with this object, so its
        // callback (a shelf's finish) goes with it rather than getting lost.
        onFallingDestroy = std::move(cb);
    }
    return a;
}

std::optional<Falling::Crossing> Falling::predictCrossing() const {
    if (!body || !play || crossedAt || !gameObject().activeInHierarchy()) {
        return std::nullopt;
    }
    const double a = Physics::gravity().y * body->gravityScale();
    const double dt = Time::fixedDeltaTime();
    const double y = gameObject().position().y - bottomOffset;
    const double v = fall::trueVelocity(body->velocity().y, a, dt);
    // The body stands where the latest step left it.
    auto t = fall::timeToLine(y, v, a, play->catchLineY);
    if (!t || *t < 0.0) {
        return std::nullopt;
    }
    const double now = Time::fixedTime();
    const double when = now + *t;
    // The drift goes on by SPEED_LERP in every step up to the crossing one,
    // from where it stands (before the first step, from the throw).
    const double steps = std::ceil(std::max(0.0, (when - now) / dt - 1e-9));
    const Vec2 local = gameObject().localPosition();
    const bool drifting = lifeTime > 0.0f;
    const float from = drifting ? initLocalPosition.x : local.x;
    const float to = drifting ? offsetLocalPosition.x : local.x + xOffset;
    const float progress = clamp01(lifeTime + SPEED_LERP * static_cast<float>(steps));
    const float worldX = gameObject().position().x + (from + (to - from) * progress - local.x);
    return Crossing{when, worldX};
}

void Falling::judgeStep() {
    Play* p = play.get();
    if (caught_ || !body || !p || gameObject().isDestroying() || !gameObject().activeInHierarchy()) {
        return;
    }
    const double a = Physics::gravity().y * body->gravityScale();
    const double dt = Time::fixedDeltaTime();
    const Vec2 pos = gameObject().position();
    const double v = fall::trueVelocity(body->velocity().y, a, dt);
    if (!crossedAt) {
        // Seconds from the end of this step to the crossing: in this step
        // when within (-dt, 0]; a crossing at the very end of the previous
        // step was that step's.
        auto t = fall::timeToLine(pos.y - bottomOffset, v, a, p->catchLineY);
        if (t && *t <= 0.0 && *t > -dt) {
            const double at = Time::time() + *t;
            const float x = pos.x + body->velocity().x * static_cast<float>(*t);
            crossedAt = at;
            landedAt = Vec2{x, p->catchLineY};
            const auto span = basket::at(at);
            p->crossed.invoke(*this, at, span && span->contains(x));
        }
    }
    // Caught when its circle touches the basket at any moment of the step,
    // on the way down or in the floor's grace after it: whichever comes
    // first, the catch or the miss, is the one that counts.
    const auto basketNow = basket::at(Time::time());
    if (!basketNow) {
        return;
    }
    contact::Sweep sweep;
    sweep.offsetX = pos.x - basketNow->centre();
    sweep.offsetY = pos.y - basketNow->middle();
    sweep.velocityX = body->velocity().x - basketNow->velocityX;
    sweep.velocityY = v;
    sweep.accelerationY = a;
    sweep.halfWidth = basketNow->halfWidth();
    sweep.halfHeight = basketNow->halfHeight();
    sweep.radius = radius();
    if (!contact::firstTouch(sweep, dt)) {
        return;
    }
    caught_ = true;
    if (!p->handleCatch.empty()) {
        p->caught.invoke(*this);
        p->handleCatch.invoke(static_cast<int>(type));
    }
    gameObject().destroy();
}

float Falling::radius() const {
    if (const auto* circle = gameObject().getComponent<CircleCollider2D>()) {
        return circle->radius() * std::abs(gameObject().lossyScale().x);
    }
    return bottomOffset;
}

void Falling::onTriggerEnter(GameObject& other) {
    // The catcher's basket is judged along the path (judgeStep); only the
    // floor acts on contact.
    if (caught_ || !other.compareTag("floor") || touchedFloor_) {
        return;
    }
    touchedFloor_ = true;
    startBackgroundRoutine(missAfterGrace());
}

Routine Falling::missAfterGrace() {
    co_await waitRealtime(Play::MISS_GRACE_SECONDS);
    if (gameObject().isDestroying()) {
        co_return;  // caught or cleared meanwhile
    }
    Play* p = play.get();
    if (p && !p->handleMiss.empty()) {
        // Missed where it landed: the wreck stands there, on the floor.
        const Vec2 where = landedAt ? *landedAt : Vec2{gameObject().position().x, p->catchLineY};
        p->missed.invoke(*this, where);
        if (!p->forgiven(*this)) {
            p->handleMiss.invoke(type, variant(), where);
        }
    }
    gameObject().destroy();
}

void Falling::onDestroy() {
    if (stepHandler_ != 0 && Engine::exists()) {
        Physics::stepped().remove(stepHandler_);
        stepHandler_ = 0;
    }
    if ((type != Type::trailed || !trailCarriesCallback_) && onFallingDestroy) {
        auto cb = std::move(onFallingDestroy);
        onFallingDestroy = nullptr;
        cb();
    }
}

}  // namespace sc
