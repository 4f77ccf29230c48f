#include "online/social_manager.h"

#include "platform/games_service.h"
#include "platform/log.h"

namespace sc {

namespace {
Routine logSignIn(Completion<bool> done) {
    const bool ok = co_await done;
    if (ok) {
        Log::info("login succeed");
    } else {
        Log::info("login failed");
    }
}
}  // namespace

void SocialManager::start() {
    GamesService::activate();
    if (GamesService::isSignedIn()) {
        return;
    }
    // Not tied to this component: the answer is logged even if the scene goes.
    startBackgroundRoutine(logSignIn(GamesService::signIn()));
}

}  // namespace sc
