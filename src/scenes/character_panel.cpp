#include "scenes/menu_panels.h"

namespace sc::scenes {

void buildCharacterPanel(GameObject& /*card*/) {}

}  // namespace sc::scenes
