#pragma once
// The embedded services a game on its own uses: everything works offline,
// kept in the data folder.

#include "platform/engine.h"

namespace sc::services {

// Fills every empty service slot of the engine with its embedded default.
// Call it after the engine is made and before the first scene loads.
void installDefaultServices(Engine& engine);

}  // namespace sc::services
