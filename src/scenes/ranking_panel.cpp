#include "scenes/menu_panels.h"

namespace sc::scenes {

// The leaderboard panel's card: the list of players goes in its "Content".
void buildRankingPanel(GameObject& /*card*/) {}

}  // namespace sc::scenes
