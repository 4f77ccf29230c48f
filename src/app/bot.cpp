#include "app/bot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "app/actions.h"
#include "notes/basket.h"
#include "notes/falling.h"
#include "player/catcher.h"

namespace sc {

namespace {

// Screen pixels of a widget's centre.
Vec2 screenOf(GameObject& widget) {
    for (GameObject* o = &widget; o; o = o->parent()) {
        if (auto* c = o->getComponent<Canvas>()) {
            return c->toScreen(widget.position());
        }
    }
    return {};
}

struct Target {
    double time;  // game time of its crossing
    float x;      // world x of its crossing
    bool piece;   // a trail piece (its miss costs nothing)
};

}  // namespace

Bot::Bot(Engine& engine, const RunOptions& o)
    : engine_(engine), options_(o), rng_((o.botSeed != 0 ? o.botSeed : o.seed) * 7919 + 17) {}

void Bot::tap(GameObject& widget) {
    const Vec2 at = screenOf(widget);
    engine_.controls().pointerPress(at);
    engine_.runFrames(1);
    engine_.controls().pointerRelease();
    engine_.runFrames(1);
    held_ = false;
}

void Bot::swipe() {
    swipeAcrossScreen(engine_);
    held_ = false;
}

void Bot::steer() {
    if (options_.bot == RunOptions::Bot::None) {
        return;
    }
    GameObject* catcherObject = GameObject::findWithTag("catcher");
    Catcher* catcher = catcherObject ? catcherObject->getComponent<Catcher>() : nullptr;
    const auto span = basket::at(Time::time());
    if (!catcher || !span) {
        return;
    }
    std::vector<Target> targets;
    for (GameObject* o : GameObject::findAllWithTag("falling")) {
        Falling* f = fallingOf(*o);
        if (!f || o->isDestroying() || !wants(*o)) {
            continue;
        }
        if (auto c = f->predictCrossing()) {
            targets.push_back({c->time, c->x, f->type == FallingType::trail});
        }
    }
    if (targets.empty()) {
        return;
    }
    std::sort(targets.begin(), targets.end(),
              [](const Target& a, const Target& b) { return a.time < b.time; });

    // Within this much of an object's x the basket surely holds it: the
    // basket's half width, less what the catcher may still sway by.
    const float within = span->halfWidth() * 0.6f;
    auto reach = [&](float from, float to, float velocity) {
        const float d = to - from;
        return catcher->timeToReach(d, d >= 0.0f ? velocity : -velocity, within);
    };
    const float x = span->centre();
    const float v = catcherObject->getComponent<Rigidbody2D>()
                        ? catcherObject->getComponent<Rigidbody2D>()->velocity().x
                        : 0.0f;
    const double now = Time::time();
    // A piece the next note object follows closely is taken off centre, on
    // the side of the note, when the catcher's own motion holds both: the
    // piece well inside the basket, the note object with room to spare. The
    // motion is stepped on the physics clock from where the last step left
    // the body: heading for that point until a step after the piece's
    // crossing step (when the plan learns it is gone), then for the note. An
    // object crossing within a step is held at both ends of that step.
    const float hold = span->halfWidth();
    const float bodyX = catcherObject->position().x;
    const double stepped = Time::fixedTime();
    const double dt = Time::fixedDeltaTime();
    auto stepsTo = [&](double t) { return std::max(0.0, std::floor((t - stepped) / dt + 1e-9)); };
    auto offCentre = [&](const Target& piece, const Target& note) -> std::optional<float> {
        const double pieceSteps = stepsTo(piece.time);
        const double turnSteps = pieceSteps + 2.0;
        const double noteSteps = stepsTo(note.time);
        const float side = note.x >= piece.x ? 1.0f : -1.0f;
        std::optional<float> best;
        float bestRoom = 0.0f;
        for (float shift : {0.15f, 0.3f, 0.45f, 0.6f, 0.75f}) {
            const float aim =
                std::clamp(piece.x + side * shift, -Catcher::MOVING_RANGE, Catcher::MOVING_RANGE);
            // Where the basket stands after n steps: heading for the aim up
            // to the turn, for the note after it.
            auto after = [&](double n) {
                const Catcher::Motion m = catcher->predict(bodyX, v, aim, std::min(n, turnSteps) * dt);
                return n <= turnSteps ? m.x
                                      : catcher->predict(m.x, m.velocity, note.x, (n - turnSteps) * dt).x;
            };
            auto off = [&](double n, float at) {
                return std::max(std::abs(after(n) - at), std::abs(after(n + 1) - at));
            };
            if (off(pieceSteps, piece.x) > hold * 0.9f) {
                continue;
            }
            const float room = hold * 0.8f - off(noteSteps, note.x);
            if (room >= 0.0f && (!best || room > bestRoom)) {
                best = aim;
                bestRoom = room;
            }
        }
        return best;
    };
    // The first object of the plan: note objects always, a piece when the
    // catcher takes it and still reaches the next note object in time.
    const Target* next = nullptr;
    float aim = 0.0f;
    for (std::size_t i = 0; i < targets.size() && !next; ++i) {
        const Target& t = targets[i];
        if (!t.piece) {
            next = &t;
            aim = t.x;
            break;
        }
        const Target* note = nullptr;
        for (std::size_t j = i + 1; j < targets.size(); ++j) {
            if (!targets[j].piece) {
                note = &targets[j];
                break;
            }
        }
        const bool inReach = now + reach(x, t.x, v) <= t.time;
        if (inReach && (!note || t.time + reach(t.x, note->x, 0.0f) <= note->time)) {
            next = &t;
            aim = t.x;
        } else if (auto side = note ? offCentre(t, *note) : std::nullopt) {
            next = &t;
            aim = *side;
        }
        // else out of reach, or it would cost the next note object: let it go
    }
    if (next) {
        pointAt(aim);
    }
}

void Bot::pointAt(float worldX) {
    Camera* cam = Camera::main();
    if (!cam) {
        return;
    }
    const Vec2 target = cam->worldToScreen({worldX, 0.0f});
    const Vec2 at{target.x, Screen::height() * 0.7f};
    if (!held_) {
        engine_.controls().pointerPress(at);
        held_ = true;
    } else {
        engine_.controls().pointerMove(at);
    }
}

void Bot::release() {
    if (held_) {
        engine_.controls().pointerRelease();
        held_ = false;
    }
}

// The falling component of an object, looked up once per object.
Falling* Bot::fallingOf(GameObject& o) {
    auto it = falling_.find(o.id());
    if (it == falling_.end()) {
        it = falling_.emplace(o.id(), Ref<Falling>(o.getComponent<Falling>())).first;
        if (falling_.size() > 4096) {
            std::erase_if(falling_, [](const auto& e) { return !e.second; });
        }
    }
    return it->second.get();
}

bool Bot::wants(GameObject& o) {
    if (options_.bot == RunOptions::Bot::Perfect) {
        return true;
    }
    auto it = decisions_.find(o.id());
    if (it == decisions_.end()) {
        std::uniform_real_distribution<double> u(0.0, 1.0);
        it = decisions_.emplace(o.id(), u(rng_) < options_.catchProbability).first;
    }
    return it->second;
}

}  // namespace sc
