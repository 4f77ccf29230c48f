#pragma once
// When a round object touches the basket within one physics step.
//
// Design note: the basket takes what touches it, as the player sees it: the
// object's circle against the basket's box, not the object's centre against
// a line. Checking the overlap where a step leaves the two shapes would let a
// fast object jump clean over the basket between two steps, so the check is
// made along the whole step. Seen from the basket (which moves at a constant
// velocity through a step), the object's centre follows a parabola; it
// touches the box when its distance to the box is at most its radius. The
// step is cut into short chords: along a straight chord the distance to a
// box is a convex function, so its smallest value is found by a golden-
// section search and the first moment of touch, before it, by bisection.
// The chords stray from the parabola by a·h²/8 (h the chord's length in
// seconds): under 1e-4 world units at the fastest fall.

#include <algorithm>
#include <cmath>
#include <optional>

namespace sc::contact {

// The object relative to the box at the end of the step: its centre's offset
// from the box's centre and its velocity relative to the box's (world units,
// units per second), its downward or upward acceleration along y (units per
// second squared), the box's half sizes and the object's radius.
struct Sweep {
    double offsetX = 0.0;
    double offsetY = 0.0;
    double velocityX = 0.0;
    double velocityY = 0.0;
    double accelerationY = 0.0;
    double halfWidth = 0.0;
    double halfHeight = 0.0;
    double radius = 0.0;
};

// Distance from a point (relative to the box's centre) to the box.
inline double distanceToBox(double x, double y, double halfWidth, double halfHeight) {
    const double dx = std::max(std::abs(x) - halfWidth, 0.0);
    const double dy = std::max(std::abs(y) - halfHeight, 0.0);
    return std::hypot(dx, dy);
}

// The first moment, in seconds from the end of the step (-duration to 0),
// at which the object's circle touches the box; none when it does not
// within the step.
inline std::optional<double> firstTouch(const Sweep& s, double duration) {
    if (!(duration > 0.0)) {
        if (distanceToBox(s.offsetX, s.offsetY, s.halfWidth, s.halfHeight) <= s.radius) {
            return 0.0;
        }
        return std::nullopt;
    }
    auto at = [&s](double t, double& x, double& y) {
        x = s.offsetX + s.velocityX * t;
        y = s.offsetY + s.velocityY * t + 0.5 * s.accelerationY * t * t;
    };
    // Far from the box all step long: the path's bounds stay clear of it.
    {
        double x0, y0, x1, y1;
        at(-duration, x0, y0);
        at(0.0, x1, y1);
        double lowY = std::min(y0, y1);
        double highY = std::max(y0, y1);
        if (s.accelerationY != 0.0) {
            const double turn = -s.velocityY / s.accelerationY;  // where y turns
            if (turn > -duration && turn < 0.0) {
                double xt, yt;
                at(turn, xt, yt);
                lowY = std::min(lowY, yt);
                highY = std::max(highY, yt);
            }
        }
        const double gapX = std::max({std::min(x0, x1) - s.halfWidth, -s.halfWidth - std::max(x0, x1), 0.0});
        const double gapY = std::max({lowY - s.halfHeight, -s.halfHeight - highY, 0.0});
        if (std::hypot(gapX, gapY) > s.radius) {
            return std::nullopt;
        }
    }
    constexpr double CHORD_TOLERANCE = 1e-6;  // world units off the parabola
    constexpr int MAX_CHORDS = 256;
    constexpr int SEARCH_ROUNDS = 48;  // each keeps 0.618 of the interval
    int chords = 1;
    if (s.accelerationY != 0.0) {
        const double longest = std::sqrt(8.0 * CHORD_TOLERANCE / std::abs(s.accelerationY));
        chords = static_cast<int>(std::clamp(std::ceil(duration / longest), 1.0, double{MAX_CHORDS}));
    }
    const double h = duration / chords;
    for (int k = 0; k < chords; ++k) {
        const double from = -duration + h * k;
        double ax, ay, bx, by;
        at(from, ax, ay);
        at(from + h, bx, by);
        const double chordGapX =
            std::max({std::min(ax, bx) - s.halfWidth, -s.halfWidth - std::max(ax, bx), 0.0});
        const double chordGapY =
            std::max({std::min(ay, by) - s.halfHeight, -s.halfHeight - std::max(ay, by), 0.0});
        if (std::hypot(chordGapX, chordGapY) > s.radius) {
            continue;
        }
        auto distance = [&](double u) {
            return distanceToBox(ax + (bx - ax) * u, ay + (by - ay) * u, s.halfWidth, s.halfHeight);
        };
        if (distance(0.0) <= s.radius) {
            return from;
        }
        // The chord's closest point to the box.
        constexpr double GOLDEN = 0.6180339887498949;
        double lo = 0.0;
        double hi = 1.0;
        double m1 = hi - GOLDEN * (hi - lo);
        double m2 = lo + GOLDEN * (hi - lo);
        double d1 = distance(m1);
        double d2 = distance(m2);
        for (int i = 0; i < SEARCH_ROUNDS && d1 > s.radius && d2 > s.radius; ++i) {
            if (d1 <= d2) {
                hi = m2;
                m2 = m1;
                d2 = d1;
                m1 = hi - GOLDEN * (hi - lo);
                d1 = distance(m1);
            } else {
                lo = m1;
                m1 = m2;
                d1 = d2;
                m2 = lo + GOLDEN * (hi - lo);
                d2 = distance(m2);
            }
        }
        double inside = 1.0;
        if (d1 <= s.radius) {
            inside = m1;
        } else if (d2 <= s.radius) {
            inside = m2;
        } else if (distance(1.0) > s.radius) {
            continue;
        }
        // Convex along the chord: apart before `outside`, touching at `inside`.
        double outside = 0.0;
        for (int i = 0; i < SEARCH_ROUNDS; ++i) {
            const double mid = 0.5 * (outside + inside);
            if (distance(mid) <= s.radius) {
                inside = mid;
            } else {
                outside = mid;
            }
        }
        return from + h * inside;
    }
    return std::nullopt;
}

}  // namespace sc::contact
