#pragma once
// The games service: who the player is when signed in. Signed out, no score
// leaves the device.

#include <string>

namespace sc::GamesService {

bool isSignedIn();
// Empty while signed out.
std::string playerId();
std::string playerName();

}  // namespace sc::GamesService
