/*
 * Fills the engine's empty service slots in order: a configured server first, then the embedded
 * database, review flow and profile for whatever is still unset.
 */
#include "services/default_services.h"

#include "platform/files.h"
#include "services/local_profile.h"
#include "services/local_review_flow.h"
#include "services/remote_services.h"
#include "services/tree_database.h"

namespace sc::services {

void installDefaultServices(Engine& engine) {
    ServiceSet& s = engine.services();
    // The server supplies database and games service as a pair sharing one account, so it is used
    // only when both slots are free.
    if (const std::string url = serverUrl(Files::dataFolder());
        !url.empty() && !s.database && !s.gamesService) {
        ServerServices server = makeServerServices(url, Files::dataFolder());
        s.database = server.database;
        s.gamesService = server.gamesService;
    }
    if (!s.database) {
        s.database = makeTreeDatabase(Files::dataFolder() / "leaderboard.db",
                                      engine.config().headless ? Answering::AtOnce : Answering::OnAWorker);
    }
    if (!s.reviewFlow) {
        s.reviewFlow = std::make_shared<LocalReviewFlow>();
    }
    if (!s.gamesService) {
        s.gamesService = std::make_shared<LocalProfile>(Files::dataFolder());
    }
}

}  // namespace sc::services
