#include "scenes/menu_panels.h"

namespace sc::scenes {

void buildSongPanel(GameObject& /*card*/) {}

}  // namespace sc::scenes
