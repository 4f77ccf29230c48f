// Rigid bodies, colliders, trigger touches and the transform sync.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "engine/physics_world.h"
#include "engine/world.h"
#include "support/headless.h"

namespace sc {
namespace {

struct TouchLog : Component {
    std::vector<std::string> touched;
    void onTriggerEnter(GameObject& other) override { touched.push_back(other.name()); }
};

class PhysicsTest : public test::HeadlessTest {
protected:
    GameObject& ball(const std::string& name, Vec2 at, bool trigger = true) {
        GameObject& o = scene->createObject(name);
        o.setPosition(at);
        o.addComponent<Rigidbody2D>();
        auto& c = o.addComponent<CircleCollider2D>();
        c.setRadius(0.25f);
        c.setTrigger(trigger);
        o.addComponent<TouchLog>();
        return o;
    }
    GameObject& floor(Vec2 at) {
        GameObject& o = scene->createObject("floor");
        o.setPosition(at);
        o.addComponent<BoxCollider2D>().setSize({10, 1});
        o.addComponent<TouchLog>();
        return o;
    }
    static TouchLog& log(GameObject& o) { return *o.getComponent<TouchLog>(); }
};

TEST_F(PhysicsTest, FreeFallFollowsGravityAndGravityScale) {
    GameObject& a = ball("a", {0, 0});
    GameObject& b = ball("b", {3, 0});
    b.getComponent<Rigidbody2D>()->setGravityScale(4.0f);
    run(0.5);
    // Semi-implicit Euler over 25 steps of 0.02 s: y = -g dt^2 n(n+1)/2.
    const float expected = -9.81f * 0.02f * 0.02f * 25 * 26 / 2;
    EXPECT_NEAR(a.position().y, expected, 1e-3);
    EXPECT_NEAR(b.position().y, 4 * expected, 4e-3);
    EXPECT_NEAR(a.getComponent<Rigidbody2D>()->velocity().y, -9.81f * 0.5f, 1e-3);
}

TEST_F(PhysicsTest, TriggerTouchReachesBothSidesOncePerTouch) {
    GameObject& f = floor({0, -2});
    GameObject& a = ball("a", {0, 0});
    run(1.0);  // falls through the floor: the ball is a trigger
    EXPECT_EQ(log(a).touched, std::vector<std::string>{"floor"});
    EXPECT_EQ(log(f).touched, std::vector<std::string>{"a"});
    EXPECT_LT(a.position().y, -3.0f);

    // Placing it above the floor again makes a new touch.
    a.setPosition({0, -1});
    a.getComponent<Rigidbody2D>()->setVelocity({0, 0});
    run(0.5);
    EXPECT_EQ(log(a).touched.size(), 2u);
}

TEST_F(PhysicsTest, TouchesAreDeliveredAfterTheStepSoHandlersMayDestroy) {
    struct DestroyOnTouch : Component {
        void onTriggerEnter(GameObject&) override { gameObject().destroy(); }
    };
    floor({0, -1});
    for (int i = 0; i < 5; ++i) {
        ball("b" + std::to_string(i), {i * 0.1f, 0}).addComponent<DestroyOnTouch>();
    }
    run(1.0);
    EXPECT_EQ(GameObject::findAllWithTag("Untagged").size(), 1u) << "only the floor is left";
}

TEST_F(PhysicsTest, ADestroyedObjectNoLongerTouches) {
    struct Catch : Component {
        void onTriggerEnter(GameObject& other) override { other.destroy(); }
    };
    // A catcher and a floor at the same height: the ball meets both in one step.
    GameObject& catcher = scene->createObject("catcher");
    catcher.setPosition({0, -1});
    catcher.addComponent<BoxCollider2D>().setSize({1, 1});
    catcher.addComponent<Catch>();
    GameObject& f = floor({0, -1});
    ball("a", {0, 0});
    run(1.0);
    EXPECT_TRUE(log(f).touched.empty()) << "caught first, so it never reaches the floor";
}

TEST_F(PhysicsTest, CollisionFilterKeepsLayersApart) {
    GameObject& f = floor({0, -2});
    GameObject& a = ball("a", {0, 0});
    GameObject& b = ball("b", {0, 0.1f});
    for (GameObject* o : {&a, &b}) {
        o->getComponent<CircleCollider2D>()->setCollisionFilter(0x0002, 0x0001);
    }
    run(1.0);
    EXPECT_EQ(log(a).touched, std::vector<std::string>{"floor"}) << "not b: same layer, masked out";
    EXPECT_EQ(log(f).touched.size(), 2u);
}

TEST_F(PhysicsTest, SettingTheTransformMovesTheBody) {
    GameObject& a = ball("a", {0, 0});
    a.getComponent<Rigidbody2D>()->setGravityScale(0.0f);
    run(0.1);
    a.setPosition({4, 5});
    a.setRotation(30);
    run(0.1);
    EXPECT_NEAR(a.position().x, 4.0f, 1e-5);
    EXPECT_NEAR(a.position().y, 5.0f, 1e-5);
    EXPECT_NEAR(a.rotation(), 30.0f, 1e-3);
}

TEST_F(PhysicsTest, InactiveObjectsLeaveTheWorld) {
    GameObject& f = floor({0, -1});
    GameObject& a = ball("a", {0, 0});
    a.setActive(false);
    run(1.0);
    EXPECT_TRUE(log(f).touched.empty());
    EXPECT_FLOAT_EQ(a.position().y, 0.0f) << "an inactive body does not move";
    a.setActive(true);
    run(1.0);
    EXPECT_EQ(log(f).touched, std::vector<std::string>{"a"});
}

TEST_F(PhysicsTest, VelocityForceMassAndAngularVelocity) {
    GameObject& o = scene->createObject("o");
    auto& rb = o.addComponent<Rigidbody2D>();
    o.addComponent<BoxCollider2D>();
    rb.setGravityScale(0.0f);
    rb.setMass(2.0f);
    EXPECT_FLOAT_EQ(rb.mass(), 2.0f);
    rb.setConstantForce({4, 0});  // 2 m/s^2
    rb.setAngularVelocity(90);
    run(1.0);
    EXPECT_NEAR(rb.velocity().x, 2.0f, 1e-3);
    EXPECT_NEAR(rb.angularVelocity(), 90.0f, 1e-2);
    EXPECT_NEAR(o.rotation(), 90.0f, 0.5f);
}

TEST_F(PhysicsTest, SameSeedAndInputsGiveTheSamePlayFrameForFrame) {
    auto play = [this]() {
        startEngine();
        std::vector<float> trace;
        floor({0, -6});
        std::vector<GameObject*> balls;
        for (int i = 0; i < 20; ++i) {
            GameObject& b = ball("b", {Random::range(-4.0f, 4.0f), Random::range(0.0f, 4.0f)}, false);
            b.getComponent<Rigidbody2D>()->setVelocity({Random::range(-1.0f, 1.0f), 0});
            balls.push_back(&b);
        }
        for (int f = 0; f < 240; ++f) {
            frames(1);
            for (auto* b : balls) {
                trace.push_back(b->position().x);
                trace.push_back(b->position().y);
            }
        }
        return trace;
    };
    const auto first = play();
    const auto second = play();
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        ASSERT_EQ(first[i], second[i]) << "diverged at value " << i;
    }
}

// Drawn at the frame's own time: the renderer draws a falling body (and a
// sprite hung on it) carried on from its last physics step, so at a frame
// between two steps it lies between their positions, where its fall puts it
// then; a body the game has just placed is drawn where it was put.
TEST_F(PhysicsTest, ABodyIsDrawnBetweenItsStepsAtTheFramesTime) {
    GameObject& a = ball("a", {0, 0});
    GameObject& sprite = scene->createObject("sprite");
    sprite.setParent(&a);
    sprite.setLocalPosition({0.5f, 0.0f});
    frames(12);  // a few steps, so its path is known
    struct Seen {
        double time;
        double stepTime;
        float drawnY;
        float childY;
        float stepY;
    };
    std::vector<Seen> seen;
    for (int i = 0; i < 60; ++i) {  // 120 frames a second, 50 steps
        frames(1);
        seen.push_back({Time::time(), Time::fixedTime(), detail::drawnPosition(a).y,
                        detail::drawnPosition(sprite).y, a.position().y});
    }
    int between = 0;
    for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
        // The position of the step after this frame's.
        const Seen* next = nullptr;
        for (std::size_t j = i + 1; j < seen.size() && !next; ++j) {
            next = seen[j].stepTime > seen[i].stepTime ? &seen[j] : nullptr;
        }
        if (!next || seen[i].time <= seen[i].stepTime + 1e-9) {
            continue;
        }
        ++between;
        EXPECT_LT(seen[i].drawnY, seen[i].stepY);
        EXPECT_GT(seen[i].drawnY, next->stepY);
        EXPECT_FLOAT_EQ(seen[i].childY, seen[i].drawnY);
        // On the body's fall: the parabola through the two steps, with
        // gravity's curvature, at t seconds of game time after the first.
        const double dt = Time::fixedDeltaTime();
        const double t = seen[i].time - seen[i].stepTime;
        const double expected =
            seen[i].stepY + (next->stepY - seen[i].stepY) * t / dt - 0.5 * 9.81 * t * (t - dt);
        EXPECT_NEAR(seen[i].drawnY, expected, 1e-4);
    }
    EXPECT_GT(between, 20);
    a.setPosition({0, 5});
    EXPECT_EQ(detail::drawnPosition(a).y, 5.0f);
}

// Drawn further on than the next step (a fast game whose frames take a while
// to be shown): still along its fall, up to three steps past the last one,
// and at three steps when asked for more, never back at the step itself.
TEST_F(PhysicsTest, ABodyDrawnWellAheadStaysOnItsFall) {
    struct AheadCase {
        double steps;    // drawn this many steps past the frame's time
        double trusted;  // at most this far past its last step
    };
    constexpr AheadCase CASES[] = {{0.4, 3.0}, {1.3, 3.0}, {2.2, 3.0}, {5.0, 3.0}};
    for (const AheadCase& c : CASES) {
        SCOPED_TRACE(c.steps);
        GameObject& a = ball("a" + std::to_string(c.steps), {0, 0});
        frames(12);
        const double dt = Time::fixedDeltaTime();
        engine->world().drawAhead = c.steps * dt;
        struct Seen {
            double since;  // game seconds from its last step to what is drawn
            long long step;
            float drawnY;
        };
        std::vector<Seen> seen;
        std::map<long long, float> stepY;  // its position at every step
        for (int i = 0; i < 48; ++i) {
            frames(1);
            const auto step = std::llround(Time::fixedTime() / dt);
            stepY[step] = a.position().y;
            seen.push_back(
                {Time::time() - Time::fixedTime() + c.steps * dt, step, detail::drawnPosition(a).y});
        }
        engine->world().drawAhead = 0.0;
        int checked = 0;
        for (const Seen& f : seen) {
            if (!stepY.contains(f.step + 2)) {
                continue;
            }
            // The steps follow one parabola (constant second difference),
            // so the one through three of them gives the fall between and
            // after them.
            const double y0 = stepY[f.step];
            const double y1 = stepY[f.step + 1];
            const double y2 = stepY[f.step + 2];
            const double u = std::min(f.since / dt, c.trusted);
            const double expected = y0 + (y1 - y0) * u + (y2 - 2.0 * y1 + y0) * u * (u - 1.0) / 2.0;
            EXPECT_NEAR(f.drawnY, expected, 2e-4) << "u " << u;
            ++checked;
        }
        EXPECT_GT(checked, 30);
        a.destroy();
        frames(1);
    }
}

// The step reads no clock for Box2D's profile: with its own timer, a step
// of a few hundred bodies takes tens of microseconds and the profile shows it.
TEST_F(PhysicsTest, StepTakesNoProfilingTimes) {
    for (int i = 0; i < 300; ++i) {
        ball("ball" + std::to_string(i), {static_cast<float>(i % 20) - 10.0f, static_cast<float>(i / 20)},
             false);
    }
    floor({0, -5});
    float stepMs = 0.0f;
    float solveMs = 0.0f;
    for (int i = 0; i < 50; ++i) {
        frames(3);
        const b2Profile& p = detail::World::current().physics->world().GetProfile();
        stepMs += p.step;
        solveMs += p.solve + p.solveVelocity + p.solvePosition + p.collide + p.broadphase;
    }
    EXPECT_EQ(stepMs, 0.0f);
    EXPECT_EQ(solveMs, 0.0f);
}

}  // namespace
}  // namespace sc
