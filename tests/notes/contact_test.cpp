// The moment a round object first touches a box within one step, checked
// against moments worked out by hand for paths whose answer is known.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "notes/contact.h"

namespace sc {
namespace {

constexpr double STEP = 0.02;
// A box 1.5 by 0.3 and a ball of radius 0.25: the basket and a note.
constexpr double HALF_WIDTH = 0.75;
constexpr double HALF_HEIGHT = 0.15;
constexpr double RADIUS = 0.25;

contact::Sweep ball(double x, double y, double vx, double vy, double ay = 0.0) {
    contact::Sweep s;
    s.offsetX = x;
    s.offsetY = y;
    s.velocityX = vx;
    s.velocityY = vy;
    s.accelerationY = ay;
    s.halfWidth = HALF_WIDTH;
    s.halfHeight = HALF_HEIGHT;
    s.radius = RADIUS;
    return s;
}

struct Case {
    const char* what;
    contact::Sweep sweep;
    std::optional<double> touch;  // seconds from the end of the step
};

TEST(ContactTest, TheFirstTouchWithinAStepIsFoundWhereverThePathGoes) {
    // Falling straight down at 40 units a second (0.8 units a step): it
    // reaches the box's top (0.15 + 0.25 above the centre) 0.4/40 s after
    // starting 0.8 above it, whichever way the step ends.
    const double v = -40.0;
    // Starting at y0 = 0.6 at t = -0.02 it is at y0 + v (t + 0.02): it ends
    // at -0.2, inside the box.
    const double start = 0.6;
    const double endY = start + v * STEP;
    const double touchDown = (HALF_HEIGHT + RADIUS - start) / v - STEP;
    // The same fall 0.99 units beside the centre meets the box's corner when
    // the vertical gap is sqrt(0.25^2 - 0.24^2).
    const double cornerGap = std::sqrt(RADIUS * RADIUS - 0.24 * 0.24);
    const double touchCorner = (HALF_HEIGHT + cornerGap - start) / v - STEP;
    // Falling under gravity from rest at the step's start 0.5 above the top:
    // y(t) = y1 + vy t + a t^2 / 2 with y1, vy at the step's end.
    const double a = -2500.0;
    const double restY = HALF_HEIGHT + RADIUS + 0.25;  // 0.25 above the touch
    const double endAccY = restY + 0.5 * a * STEP * STEP;
    const double endAccV = a * STEP;
    const double touchAcc = std::sqrt(2.0 * 0.25 / -a) - STEP;
    const Case cases[] = {
        {"straight down, through the box in one step", ball(0.0, endY, 0.0, v), touchDown},
        {"straight down, tunnelling past in one step", ball(0.0, -1.0, 0.0, -100.0),
         -STEP + (1.0 - 0.4) / 100.0},
        {"beside the rim, its edge overlapping", ball(0.99, endY, 0.0, v), touchCorner},
        {"just beyond the rim", ball(1.01, endY, 0.0, v), std::nullopt},
        {"already touching as the step starts", ball(0.9, 0.0, 0.0, 0.0), -STEP},
        {"above the box all step", ball(0.0, 2.0, 0.0, -1.0), std::nullopt},
        {"falling with gravity", ball(0.3, endAccY, 0.0, endAccV, a), touchAcc},
        // The box slides 100 units a second under a ball standing beside it:
        // seen from the box the ball comes at it at -100 along x.
        {"the box sliding into a ball", ball(-0.5, 0.0, -100.0, 0.0), -STEP + (1.5 - 1.0) / 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto t = contact::firstTouch(c.sweep, STEP);
        ASSERT_EQ(t.has_value(), c.touch.has_value());
        if (c.touch) {
            EXPECT_NEAR(*t, *c.touch, 1e-6);
        }
    }
}

}  // namespace
}  // namespace sc
