#include "services/default_services.h"

#include "platform/files.h"
#include "services/local_profile.h"
#include "services/local_review_flow.h"
#include "services/tree_database.h"

namespace sc::services {

void installDefaultServices(Engine& engine) {
    ServiceSet& s = engine.services();
    if (!s.database) {
        s.database = makeTreeDatabase(Files::dataFolder() / "leaderboard.db");
    }
    if (!s.reviewFlow) {
        s.reviewFlow = std::make_shared<LocalReviewFlow>();
    }
    if (!s.gamesService) {
        s.gamesService = std::make_shared<LocalProfile>(Files::dataFolder());
    }
}

}  // namespace sc::services
