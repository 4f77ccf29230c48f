#include "scenes/menu_panels.h"
#include "scenes/online_ui.h"

namespace sc::scenes {

// The leaderboard panel's card: the list of players goes in its "Content".
void buildRankingPanel(GameObject& card) {
    if (GameObject* content = card.findChild("Content")) {
        buildRankingContent(*content);
    }
}

}  // namespace sc::scenes
