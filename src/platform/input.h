#pragma once
// Pointer, key and game controller input. The pointer is the first touch or
// the left mouse button. Pixels of the screen, origin at the top left, y
// down. A game controller's buttons arrive as keys: the d-pad as the arrow
// keys, A as Enter and Start as Escape; its left stick as stickX.

#include "platform/math.h"

namespace sc {

enum class Key { Escape, Space, Left, Right, Up, Down, Enter, F11, A, D };

namespace Input {

bool pointerHeld();
bool pointerPressed();   // went down this frame
bool pointerReleased();  // went up this frame
Vec2 pointerPosition();  // pixels
bool keyHeld(Key key);
bool keyPressed(Key key);  // went down this frame
// Mouse wheel steps this frame: positive away from the player (scroll up).
float wheelDelta();
// Where a game controller's left stick stands along x: -1 (full left) to 1
// (full right), 0 centred or without a controller. No dead zone applied.
float stickX();

}  // namespace Input

namespace Screen {
int width();   // pixels
int height();  // pixels
}  // namespace Screen

}  // namespace sc
