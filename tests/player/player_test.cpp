// The catcher's steering and the swipe control.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "player/catcher.h"
#include "player/swipe_to_play.h"
#include "support/headless.h"

namespace sc {
namespace {

// Drives the catcher's physics and steering and the swipe control on a headless engine, frame by
// frame. The catcher tests put the body in a known state, run a step or more and compare force,
// speed, lean and motion with fixed numbers or with the catcher's own prediction. The touch tests
// press the pointer, run a frame and then call updateDestination themselves, so the press is taken
// in before steering reads it. The window-size test builds an engine for each size, and SwipeTest
// counts onSwipe calls while the pointer is dragged across a large control.
class CatcherTest : public test::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        scene->createObject("Camera").addComponent<Camera>().orthographicSize = 8.0f;
        GameObject& o = scene->createObject("Catcher");
        o.setPosition({0, -6.5f});
        rig = &o.addComponent<Rigidbody2D>();
        // Without gravity, the change of velocity in a step comes from the catcher's own force,
        // which forceFrom relies on.
        rig->setGravityScale(0.0f);
        rig->setMass(1.0f);
        catcher = &o.addComponent<Catcher>();
        frames(1);
    }
    // The force the catcher adds in one physics step, from a given state.
    Vec2 forceFrom(float x, Vec2 velocity, float destination) {
        catcher->gameObject().setPosition({x, -6.5f});
        rig->setVelocity(velocity);
        catcher->setDestination(destination);
        const Vec2 before = velocity;
        engine->frame(0.02);  // exactly one step
        // Mass times change of velocity over the step's time: a gain of 2 units a second in 0.02 s
        // at mass 1 reads as a force of 100.
        return (rig->velocity() - before) * (rig->mass() / 0.02f);
    }
    Rigidbody2D* rig = nullptr;
    Catcher* catcher = nullptr;
};

TEST_F(CatcherTest, PullsOutsideTheBrakingZoneAndBrakesInsideIt) {
    struct Case {
        float distance;
        Vec2 velocity;
        float expectedForceX;
    };
    // Beyond 0.25 the expected pull is 100 per unit of distance less 3.5 per unit of speed, so
    // distance 1 at speed 2 gives 100 - 7. At 0.25 or nearer there is no pull, just 7 against each
    // unit of speed: speed 2 gives -14, and speed -1 gives 7 even though the destination lies to
    // the left.
    const Case cases[] = {
        {1.0f, {0, 0}, 100.0f},    {1.0f, {2, 0}, 100.0f - 7.0f},
        {0.25f, {2, 0}, -14.0f},  // exactly at the threshold: brakes
        {0.2501f, {0, 0}, 25.01f}, {-0.1f, {-1, 0}, 7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("distance " + std::to_string(c.distance));
        const Vec2 f = forceFrom(0.0f, c.velocity, c.distance);
        EXPECT_NEAR(f.x, c.expectedForceX, 0.05f);
    }
}

TEST_F(CatcherTest, SpeedIsLimitedAndTheCatcherLeansFromItsTiltSpeed) {
    // Called for its physics step alone, with the returned force ignored; the start speed of 150
    // is well over the limit of 100.
    forceFrom(0.0f, {150, 0}, 0.0f);
    frames(1);
    EXPECT_LE(rig->velocity().length(), 100.0f + 1e-3f);
    struct Case {
        float vx;
        float rotation;
    };
    // The lean sets in at exactly 15 units a second and tips against the sign of the speed. The
    // slow last case follows a leaning one, so it also shows that the catcher stands upright
    // again.
    const Case cases[] = {{14.9f, 0.0f}, {15.0f, -10.0f}, {-15.0f, 10.0f}, {-3.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("vx " + std::to_string(c.vx));
        catcher->gameObject().setPosition({0, -6.5f});
        // Standing on its destination, the catcher brakes: at 15 it loses 15 * 7 * 0.02 = 2.1
        // within the step. The expected lean goes by the speed set here, not by the 12.9 that is
        // left.
        rig->setVelocity({c.vx, 0});
        catcher->setDestination(0.0f);
        // The step brakes a little first; the lean follows the speed it sees.
        engine->frame(0.02);
        const float seen = std::abs(c.vx);
        EXPECT_FLOAT_EQ(catcher->gameObject().rotation(), c.rotation) << "seen speed " << seen;
    }
}

// What the catcher foresees of its own motion is what its body then does,
// step by step: setting out, braking near the point, turning back, rushing.
TEST_F(CatcherTest, ItsPredictionIsTheMotionItsBodyMakes) {
    struct Case {
        const char* name;
        float x;
        float velocity;
        float destination;
    };
    const Case cases[] = {
        {"from rest, far", -3.0f, 0.0f, 3.5f},
        {"arriving", 1.0f, 20.0f, 1.2f},
        {"inside the braking zone", 0.0f, 4.0f, 0.1f},
        {"turning back", 2.0f, 30.0f, -2.0f},
        {"rushing", -4.0f, 60.0f, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        catcher->gameObject().setPosition({c.x, -6.5f});
        rig->setVelocity({c.velocity, 0});
        catcher->setDestination(c.destination);
        // Asked before the body moves, from the same start values. The 0.3 s must match the 15
        // steps of 0.02 s run below, so change both together.
        const Catcher::Motion foreseen = catcher->predict(c.x, c.velocity, c.destination, 0.3);
        for (int step = 0; step < 15; ++step) {
            engine->frame(0.02);
        }
        EXPECT_NEAR(catcher->gameObject().position().x, foreseen.x, 1e-3f);
        EXPECT_NEAR(rig->velocity().x, foreseen.velocity, 1e-2f);
    }
}

TEST_F(CatcherTest, TouchesSteerAboveTheBottomBandWithinTheRange) {
    const float h = static_cast<float>(Screen::height());
    struct Case {
        Vec2 touch;
        bool steers;
        float destination;
    };
    // With 270 as the middle and 60 pixels a unit, x = 540 is 4.5 units to the right and x = 0 is
    // 4.5 to the left, so both are held at 4.2.
    const Case cases[] = {
        {{540, h - 75}, false, 0.0f},  // 150 of 1920 pixels is 75 of 960: no
        {{540, h - 76}, true, 4.2f},   // beyond the range: held at the edge
        {{0, 400}, true, -4.2f},
        {{270 + 60, 400}, true, 1.0f},  // 60 pixels a world unit at 960 high
    };
    for (const Case& c : cases) {
        // Back to the middle first, so a touch that must not steer shows as 0 and not as the place
        // the previous case left.
        catcher->setDestination(0.0f);
        engine->controls().pointerPress(c.touch);
        frames(1);
        // Must come while the pointer is still down; after the release there would be no touch to
        // steer by.
        catcher->updateDestination();
        engine->controls().pointerRelease();
        frames(1);
        EXPECT_NEAR(catcher->destination(), c.destination, 1e-4) << c.touch.x << "," << c.touch.y;
    }
    catcher->setDestination(2.0f);
    catcher->updateDestination();  // nothing held: keeps the last place
    EXPECT_FLOAT_EQ(catcher->destination(), 2.0f);
}

TEST(CatcherBandTest, TheBottomBandIsTheSameShareOfEveryWindow) {
    // 150 pixels of a 1920-pixel screen: the bottom 7.8125 %. The catcher
    // stands 1.5 world units (of 16) above the bottom, 9.4 % of the height,
    // so a press on it steers in every window.
    struct Case {
        int width, height;
        float band;  // pixels: 0.078125 of the height
    };
    // The last height does not divide evenly: 921 * 0.078125 = 71.953125, so a press 72 pixels up
    // already steers while one on the fraction itself does not.
    const Case cases[] = {{1080, 1920, 150.0f}, {540, 960, 75.0f}, {360, 640, 50.0f}, {518, 921, 71.953125f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EngineConfig config;
        config.headless = true;
        config.logToFile = false;
        config.screenWidth = c.width;
        config.screenHeight = c.height;
        config.dataDir = test::freshTempDir("band" + std::to_string(c.height));
        // Lives for one pass of the loop, because the screen size is given through the config when
        // the engine is built.
        Engine engine(config);
        Scene& scene = SceneManager::createScene("band");
        scene.createObject("Camera").addComponent<Camera>().orthographicSize = 8.0f;
        GameObject& o = scene.createObject("Catcher");
        o.setPosition({0, -6.5f});
        o.addComponent<Rigidbody2D>().setGravityScale(0.0f);
        auto& catcher = o.addComponent<Catcher>();
        engine.runFrames(1);
        const float h = static_cast<float>(c.height);
        const float onTheCatcher = h * 1.5f / 16.0f;
        const struct {
            float fromBottom;
            bool steers;
        } touches[] = {
            {c.band, false}, {std::floor(c.band) + 1.0f, true}, {onTheCatcher, true}, {1.0f, false}};
        for (const auto& t : touches) {
            SCOPED_TRACE("pixels from the bottom " + std::to_string(t.fromBottom));
            catcher.setDestination(0.0f);
            // The press is at the right edge, about 4.5 units from the middle in these windows and
            // so past the range. A touch that steers therefore lands exactly on MOVING_RANGE.
            engine.controls().pointerPress({static_cast<float>(c.width), h - t.fromBottom});
            engine.runFrames(1);
            catcher.updateDestination();
            engine.controls().pointerRelease();
            engine.runFrames(1);
            EXPECT_FLOAT_EQ(catcher.destination(), t.steers ? Catcher::MOVING_RANGE : 0.0f);
        }
    }
}

class SwipeTest : public test::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        GameObject& canvas = scene->createObject("Canvas");
        canvas.addComponent<Canvas>();
        control = &canvas.createChild("Swipe");
        control->setSize({2000, 2000});
        control->addComponent<Image>().raycastTarget = true;
        swipe = &control->addComponent<SwipeToPlay>();
        swipe->onSwipe += [this] { ++fired; };
    }
    // Press, move and release each get a frame of their own, so the control meets them as separate
    // events. The distance is measured from x = 100.
    void drag(float pixels, bool release = true) {
        engine->controls().pointerPress({100, 500});
        frames(1);
        engine->controls().pointerMove({100 + pixels, 500});
        frames(1);
        if (release) {
            engine->controls().pointerRelease();
            frames(1);
        }
    }
    GameObject* control = nullptr;
    SwipeToPlay* swipe = nullptr;
    int fired = 0;
};

TEST_F(SwipeTest, FiresBeyondItsThresholdOncePerShowing) {
    drag(400);
    EXPECT_EQ(fired, 0) << "exactly the threshold does not fire";
    // The drag that fell short has not used up this showing, so one pixel more fires.
    drag(401);
    EXPECT_EQ(fired, 1);
    drag(500);
    EXPECT_EQ(fired, 1) << "once per showing";
    // Hiding and showing the control arms it again.
    control->setActive(false);
    control->setActive(true);
    drag(500);
    EXPECT_EQ(fired, 2);
}

TEST_F(SwipeTest, AReleaseEndsAPressAndAHeldPressSurvivesHiding) {
    drag(300);
    engine->controls().pointerMove({500, 500});
    frames(1);
    EXPECT_EQ(fired, 0) << "released: the next press measures from its own start";
    drag(300, /*release=*/false);
    control->setActive(false);
    control->setActive(true);
    // 600 is 500 pixels from the press at 100, past the threshold of 400. Measured from 400, where
    // the pointer stood when the control was hidden, it would be 200 and would not fire.
    engine->controls().pointerMove({600, 500});
    frames(1);
    EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace sc
