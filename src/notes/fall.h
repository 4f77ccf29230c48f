#pragma once
// Exact falls on a fixed-step integrator.
//
// Design note: the physics integrates with semi-implicit Euler (velocity
// first, then position), which on its own makes a body released from rest
// fall a little faster than the true parabola: after n steps of dt it has
// dropped g dt^2 n(n+1)/2, not g dt^2 n^2/2, so it lands about half a step
// early, and by a different share of the fall at every gravity. Starting the
// body with an upward half-step of velocity (+g dt/2) cancels that term
// exactly: its position at every step is then the true parabola from rest.
// A throw that happens on the first step after its due moment starts the body
// at the age it would have had, so the step length does not shift arrivals
// either. And the moment a body crossed a line within a step is solved from
// its position and velocity on the parabola.

#include <cmath>
#include <optional>

#include "platform/math.h"

namespace sc::fall {

// Position offset from the release point and the integrator velocity for a
// body that has fallen for `age` seconds (negative: still rising towards the
// release point) under acceleration a (negative: down), integrated from here
// in steps of dt.
struct StartState {
    float offsetY;
    float velocityY;
};

inline StartState startAt(double age, double a, double dt) {
    return {static_cast<float>(0.5 * a * age * age), static_cast<float>(a * age - 0.5 * a * dt)};
}

// The true velocity of a body started with startAt, seen after a step.
inline double trueVelocity(double integratorVelocity, double a, double dt) {
    return integratorVelocity + 0.5 * a * dt;
}

// Seconds from now until a body at y with true velocity v under acceleration
// a reaches `line` going down (negative: it crossed that long ago). None when
// it never reaches it.
inline std::optional<double> timeToLine(double y, double v, double a, double line) {
    const double d = line - y;  // negative when the line is below
    if (std::abs(a) < 1e-12) {
        if (std::abs(v) < 1e-12) {
            return std::nullopt;
        }
        return d / v;
    }
    // a/2 t^2 + v t - d = 0; the descending root.
    const double disc = v * v + 2.0 * a * d;
    if (disc < 0.0) {
        return std::nullopt;
    }
    return (-v - std::sqrt(disc)) / a;
}

}  // namespace sc::fall
