#pragma once
// The online parts of the menu scene: the sign-in and the leaderboard writer,
// the rating dialog, and the ranking panel's list.

#include "platform/engine.h"

namespace sc::scenes {

// The "Online" object (sign-in, leaderboard writer) and the rating dialog on
// a canvas of its own, above the panels.
void buildOnline(Scene& scene);

// The ranking panel's widgets, inside the given area (440 x 500 canvas pixels).
void buildRankingContent(GameObject& area);

// A row of the ranking list: "Rank", "Name" and "Score".
void rankRowTemplate(GameObject& root);

}  // namespace sc::scenes
