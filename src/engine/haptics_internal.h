#pragma once
// Haptics and localisation internals.
//
// Where haptic calls go besides the record: a backend with game controllers
// installs a rumble (motor strengths 0..1, seconds); without one, a call
// only lands in the record.

#include <functional>

namespace sc::detail {

using Rumble = std::function<void(float lowMotor, float highMotor, double seconds)>;
void setRumble(Rumble rumble);

// How long an emphasis pulse runs on a rumble motor.
constexpr double EMPHASIS_SECONDS = 0.06;
// Calls kept in the record: the newest ones.
constexpr std::size_t HAPTIC_RECORD_LIMIT = 256;

// Forgets the language in use, so the next use reads the data folder's
// choice (or the system's) again, as a new start of the game would.
void resetLanguage();

}  // namespace sc::detail
