#pragma once
// The one shared random generator. Tests seed it for repeatable plays.

#include <cstdint>
#include <string>

namespace sc::Random {

void setSeed(std::uint64_t seed);
// An integer in [min, max): the top is excluded. Returns min when max <= min.
int range(int min, int max);
// A real number in [min, max]: both ends included.
float range(float min, float max);
// A real number in [0, 1], both ends included.
float value();

// A new random UUID (version 4) in its 36-character lower-case 8-4-4-4-12
// form. Drawn from the system's entropy, not from the shared generator, so a
// seeded run never repeats another installation's ids.
std::string newUuid();

}  // namespace sc::Random
