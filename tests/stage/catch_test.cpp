// Catches at every speed: the basket takes whatever touches it, its rim
// included, however far an object moves in one physics step, and nothing
// that passes beside it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "notes/falling.h"
#include "notes/thrower.h"
#include "notes/wreck.h"
#include "support/stage_fixture.h"

namespace sc {
namespace {

// Misses cost nothing, so one loop plays to its end whatever is missed.
struct Practice : PlayObserver {
    Practice() { PlayObservers::attach(*this); }
    ~Practice() override { PlayObservers::detach(*this); }
    bool forgives(const Falling& /*object*/) const override { return true; }
};

struct Case {
    float speed;
    float beside;  // world units from the object's x to the basket's centre
};

class CatchAtSpeedTest : public test::StageTest, public ::testing::WithParamInterface<Case> {
protected:
    // Holds the catcher still, `beside` units away from the object that
    // passes the basket in this physics step or next (the lowest one whose
    // shape was not yet below the basket's bottom, 0.3 under the catch line,
    // as the step began), on the side the object does not drift towards.
    // Run after each step, before the objects judge it: an object drifts
    // within the step it crosses in at the fastest speeds.
    void holdBesideTheNext(float beside) {
        const Falling* next = nullptr;
        float nextTop = 0.0f;
        for (GameObject* o : GameObject::findAllWithTag("falling")) {
            auto* f = o->getComponent<Falling>();
            // The step moved it by its velocity at the step's end.
            const float stepStartY =
                o->position().y - f->body->velocity().y * static_cast<float>(Time::fixedDeltaTime());
            const float top = stepStartY + f->bottomOffset;
            if (top > scenes::CATCH_LINE_Y - 0.3f && (!next || top < nextTop)) {
                next = f;
                nextTop = top;
            }
        }
        if (!next) {
            return;
        }
        const float away = next->xOffset > 0.0f ? -1.0f : 1.0f;
        const float x = next->gameObject().position().x + away * beside;
        stage->catcher->setDestination(x);
        stage->catcher->gameObject().setPosition({x, scenes::CATCHER_Y});
        stage->catcher->gameObject().getComponent<Rigidbody2D>()->setVelocity({0, 0});
    }
};

TEST_P(CatchAtSpeedTest, TheBasketTakesWhatFallsThroughItAndNothingBeside) {
    const Case c = GetParam();
    SCOPED_TRACE("speed " + std::to_string(c.speed) + ", beside " + std::to_string(c.beside));
    Practice practice;
    // Two small, two big and a long note whose trail pieces follow it.
    startOn(
        {{1.0f, 0.1f, 0.5f}, {2.0f, 0.1f, 0.9f}, {3.0f, 1.0f, 0.5f}, {6.0f, 0.1f, 0.9f}, {7.0f, 0.1f, 0.5f}});
    waitForSwipe();
    stage->play->speed = c.speed;
    swipe();
    ASSERT_TRUE(stage->isPlaying());
    const auto hold = Physics::stepped().add([this, &c] { holdBesideTheNext(c.beside); });
    for (int i = 0; i < 120 * 20 && tally.loopSpeeds.empty(); ++i) {
        frames(1);
    }
    Physics::stepped().remove(hold);
    ASSERT_EQ(tally.loopSpeeds.size(), 1u) << "the loop ends when its last object is gone";
    EXPECT_EQ(tally.thrownByKind[2], 2);
    EXPECT_EQ(tally.thrownByKind[3], 2);
    EXPECT_EQ(tally.thrownByKind[4], 1);
    EXPECT_GT(tally.thrownByKind[1], 0);
    // The basket is 1.5 units wide; a note object's radius is 0.25, a trail
    // piece's 0.15: a shape is caught when it reaches over the rim.
    const float reach[] = {0.0f, 0.75f + 0.15f, 0.75f + 0.25f, 0.75f + 0.25f, 0.75f + 0.25f};
    for (int kind = 1; kind <= 4; ++kind) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        const bool touches = c.beside < reach[kind];
        EXPECT_EQ(tally.caughtByKind[kind], touches ? tally.thrownByKind[kind] : 0);
        EXPECT_EQ(tally.missedByKind[kind], touches ? 0 : tally.thrownByKind[kind]);
    }
}

// Under the object; with its centre beyond the rim but its edge over it (the
// pieces' too); with only a note's edge over it; and just clear of it.
INSTANTIATE_TEST_SUITE_P(Speeds, CatchAtSpeedTest, ::testing::ValuesIn([] {
                             std::vector<Case> cases;
                             for (float speed : {1.0f, 1.25f, 2.0f, 3.0f, 4.0f, 5.0f}) {
                                 for (float beside : {0.0f, 0.8f, 0.97f, 1.03f}) {
                                     cases.push_back({speed, beside});
                                 }
                             }
                             return cases;
                         }()));

// A wreck stands on the floor at the missed object's landing x, whatever the
// speed it fell at.
class WreckAtSpeedTest : public test::StageTest, public ::testing::WithParamInterface<float> {};

TEST_P(WreckAtSpeedTest, AWreckStandsOnTheFloorWhereTheObjectLanded) {
    const float speed = GetParam();
    startOn({{1.0f}, {9.0f}});
    waitForSwipe();
    stage->play->speed = speed;
    swipe();
    holdCatcherAt(4.2f);
    ASSERT_TRUE(runUntil([this] { return stage->life() < 3; }, 10.0));
    ASSERT_EQ(tally.missedAt.size(), 1u);
    const Vec2 landed = tally.missedAt[0];
    EXPECT_FLOAT_EQ(landed.y, scenes::CATCH_LINE_Y);
    frames(2);  // the wreck rises before its first frame
    GameObject* wreck = nullptr;
    for (std::size_t i = 0; i < stage->gameObject().scene().rootCount(); ++i) {
        GameObject& o = stage->gameObject().scene().root(i);
        if (o.getComponent<Wreck>()) wreck = &o;
    }
    ASSERT_NE(wreck, nullptr);
    EXPECT_FLOAT_EQ(wreck->position().x, landed.x);
    EXPECT_GE(wreck->position().y, stage->wreckFloorY);
    EXPECT_LE(wreck->position().y, stage->wreckFloorY + 1.25f);
    EXPECT_GT(stage->wreckFloorY, -8.0f + 0.5f) << "above the bottom of the screen";
}

INSTANTIATE_TEST_SUITE_P(Speeds, WreckAtSpeedTest, ::testing::Values(1.0f, 2.0f, 3.0f, 5.0f));

// The count-in grows by whole bars while a bar is shorter than the fall, so
// the first objects leave their throwers instead of appearing in mid-air.
struct FirstThrows : PlayObserver {
    FirstThrows() { PlayObservers::attach(*this); }
    ~FirstThrows() override { PlayObservers::detach(*this); }
    void thrown(const Falling& f) override { heights.push_back(f.gameObject().position().y); }
    std::vector<float> heights;
};

class CountInTest : public test::StageTest {};

TEST_F(CountInTest, AShortCountInGrowsByWholeBarsUntilTheFirstThrowLeavesItsThrower) {
    FirstThrows first;
    // Three beats of 0.25 s: a 0.75 s bar against a fall of about 1.19 s.
    startOn({{0.0f}, {0.1f}}, 240.0f, 3);
    waitForSwipe();
    std::vector<std::string> counted;
    swipe();
    for (int i = 0; i < 120 * 2; ++i) {
        const std::string t = text(stage->countdownUI);
        if (!t.empty() && (counted.empty() || counted.back() != t)) counted.push_back(t);
        frames(1);
    }
    ASSERT_EQ(first.heights.size(), 2u);
    const float throwerY = shelf().throwers[0]->gameObject().position().y;
    for (float y : first.heights) {
        // At most one step of fall below the thrower (20 ms: under 0.02 units).
        EXPECT_NEAR(y, throwerY, 0.02f);
    }
    // Two bars: six beats, counted as before.
    EXPECT_EQ(counted, (std::vector<std::string>{"<size=32>Ready...</size>", "3", "2", "1", "start!"}));
}

}  // namespace
}  // namespace sc
