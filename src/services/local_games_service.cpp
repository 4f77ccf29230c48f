// The local games service: no account, so the player stays signed out and
// every score stays on the device.

#include "platform/games_service.h"

namespace sc {

bool GamesService::isSignedIn() { return false; }
std::string GamesService::playerId() { return {}; }
std::string GamesService::playerName() { return {}; }

}  // namespace sc
