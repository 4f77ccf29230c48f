#pragma once
// The one shared random generator. Tests seed it for repeatable plays.

#include <cstdint>

namespace sc::Random {

void setSeed(std::uint64_t seed);
// An integer in [min, max): the top is excluded. Returns min when max <= min.
int range(int min, int max);
// A real number in [min, max]: both ends included.
float range(float min, float max);
// A real number in [0, 1], both ends included.
float value();

}  // namespace sc::Random
