#pragma once
// Haptic pulses: a gamepad's rumble where one is connected. Headless, the
// calls are recorded.

#include <string>
#include <vector>

namespace sc::Haptics {

// A short emphasis pulse; amplitude and frequency 0..1.
void playEmphasis(float amplitude, float frequency);
// A constant vibration for the given seconds.
void playConstant(float amplitude, float frequency, float seconds);

struct Call {
    std::string kind;  // "emphasis" or "constant"
    float amplitude;
    float frequency;
    float seconds;
};
// The latest calls (a bounded record), for tests.
const std::vector<Call>& calls();
void clearCalls();

}  // namespace sc::Haptics
