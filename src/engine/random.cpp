// One shared generator. The ranges are computed here rather than with the
// standard distributions so a seed gives the same play on every library.

#include <cstdint>
#include <random>

#include "platform/random.h"

namespace sc::Random {

namespace {
std::mt19937_64 g_engine{0x5eedcafe};
}

void setSeed(std::uint64_t seed) { g_engine.seed(seed); }

int range(int min, int max) {
    if (max <= min) {
        return min;
    }
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    // Rejection keeps every value equally likely.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    std::uint64_t r;
    do {
        r = g_engine();
    } while (r >= limit);
    return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(r % span));
}

float value() {
    // 24 random bits over 2^24 - 1: 0 and 1 both reachable.
    const std::uint64_t bits = g_engine() >> 40;
    return static_cast<float>(static_cast<double>(bits) / 16777215.0);
}

float range(float min, float max) { return min + (max - min) * value(); }

}  // namespace sc::Random
