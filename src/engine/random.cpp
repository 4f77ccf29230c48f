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

std::string newUuid() {
    static std::random_device device;
    std::uint8_t bytes[16];
    for (int i = 0; i < 16; i += 4) {
        const std::uint32_t r = device();
        for (int j = 0; j < 4; ++j) {
            bytes[i + j] = static_cast<std::uint8_t>(r >> (8 * j));
        }
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // the RFC 4122 variant
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += '-';
        }
        out += HEX[bytes[i] >> 4];
        out += HEX[bytes[i] & 0x0f];
    }
    return out;
}

}  // namespace sc::Random
