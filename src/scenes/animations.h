#pragma once
// The animation state machines of the stage and the menu.

#include <memory>

#include "platform/animation.h"

namespace sc::anims {

using Controller = std::shared_ptr<const AnimationController>;

Controller thrower();    // "idle", "thrower_throw"
Controller catcher();    // "idle", "catcher_catch", "catcher_miss"
Controller countdown();  // "bounce"
Controller sign();       // "fade_in", "fade_out"
Controller fades();      // "fade_in", "fade_out", "fade_out_slow"
Controller wreck();      // "fade_out"
Controller catchText();  // "float_up"
Controller camera();     // "zoom_in"

}  // namespace sc::anims
