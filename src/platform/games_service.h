#pragma once
// The games service: who the player is when signed in. Signed out, no score
// leaves the device. The facades reach the service installed on the engine
// (Engine::services().gamesService); with none installed the player is
// signed out and sign-in fails.

#include <string>

#include "platform/result.h"
#include "platform/routine.h"

namespace sc::GamesService {

// What a games service offers. Calls come from the main thread; the sign-in
// completion may be set from any thread.
class Service {
public:
    virtual ~Service() = default;
    // Makes this service the app's social platform.
    virtual void activate() {}
    virtual bool isSignedIn() const = 0;
    // Empty while signed out.
    virtual std::string playerId() const = 0;
    virtual std::string playerName() const = 0;
    // Starts sign-in; completes with true on success.
    virtual Completion<bool> signIn() = 0;
    // Changes the player's display name, where the service lets the game do so.
    virtual Status setPlayerName(const std::string& name) = 0;
};

void activate();
bool isSignedIn();
// Empty while signed out.
std::string playerId();
std::string playerName();
Completion<bool> signIn();
Status setPlayerName(const std::string& name);

}  // namespace sc::GamesService
