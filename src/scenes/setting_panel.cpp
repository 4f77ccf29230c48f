#include "scenes/menu_panels.h"

namespace sc::scenes {

// The settings panel's card: switches, languages and the age gate go in its
// "Content".
void buildSettingPanel(GameObject& /*card*/) {}

}  // namespace sc::scenes
