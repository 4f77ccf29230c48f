#pragma once
// Pointer and key input. The pointer is the first touch or the left mouse
// button. Pixels of the screen, origin at the top left, y down.

#include "platform/math.h"

namespace sc {

enum class Key { Escape, Space, Left, Right, Enter, F11 };

namespace Input {

bool pointerHeld();
bool pointerPressed();   // went down this frame
bool pointerReleased();  // went up this frame
Vec2 pointerPosition();  // pixels
bool keyHeld(Key key);
bool keyPressed(Key key);  // went down this frame
// Mouse wheel steps this frame: positive away from the player (scroll up).
float wheelDelta();

}  // namespace Input

namespace Screen {
int width();   // pixels
int height();  // pixels
}  // namespace Screen

}  // namespace sc
