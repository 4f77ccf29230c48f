#pragma once
// The basket: the stretch of the catch line over which the catcher takes
// what falls through it. It is the box collider of the object tagged
// "catcher", centred where that object is; during a physics step it moves
// at the catcher body's velocity, so its place at any moment within the
// latest step follows from where the step left it.

#include <optional>

#include "platform/engine.h"

namespace sc::basket {

struct Span {
    float left = 0.0f;   // world x
    float right = 0.0f;  // world x
    // Open at both ends: an object exactly over the rim falls past it.
    bool contains(float x) const { return x > left && x < right; }
    float centre() const { return 0.5f * (left + right); }
    float halfWidth() const { return 0.5f * (right - left); }
};

// The basket at a game time within the latest physics step (or since it,
// between steps); none without an active catcher that has a box collider.
std::optional<Span> at(double time);

}  // namespace sc::basket
