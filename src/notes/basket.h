#pragma once
// The basket: the box in which the catcher takes whatever touches it. It is
// the box collider of the object tagged "catcher", centred where that object
// is; during a physics step it moves at the catcher body's velocity, so its
// place at any moment within the latest step follows from where the step
// left it.

#include <optional>

#include "platform/engine.h"

namespace sc::basket {

struct Span {
    float left = 0.0f;    // world x
    float right = 0.0f;   // world x
    float bottom = 0.0f;  // world y
    float top = 0.0f;     // world y
    // Open at both ends: a point exactly over the rim is beside it.
    bool contains(float x) const { return x > left && x < right; }
    float centre() const { return 0.5f * (left + right); }
    float middle() const { return 0.5f * (bottom + top); }
    float halfWidth() const { return 0.5f * (right - left); }
    float halfHeight() const { return 0.5f * (top - bottom); }
    float velocityX = 0.0f;  // world units per second, through the step
};

// The basket at a game time within the latest physics step (or since it,
// between steps); none without an active catcher that has a box collider.
std::optional<Span> at(double time);

}  // namespace sc::basket
