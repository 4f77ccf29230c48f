#pragma once
// The orthographic camera of a scene and its screen-to-world mapping.

#include "platform/math.h"
#include "platform/object.h"
#include "platform/sprites.h"

namespace sc {

class Camera : public Component {
public:
    // Half the height of the view, in world units.
    float orthographicSize = 8.0f;
    // What the view shows where nothing is drawn, and what fills the window
    // around the view when its shape differs from the window's.
    Color backgroundColor = Color::rgb(0x000000);
    Color letterboxColor = Color::rgb(0x000000);

    // The camera that draws the game world: the first active one.
    static Camera* main();

    // Pixels (origin top left, y down) to world units, and back.
    Vec2 screenToWorld(Vec2 pixels) const;
    Vec2 worldToScreen(Vec2 world) const;
    // Width of the view, in world units.
    float viewWidth() const;

protected:
    void onEnable() override;
    void onDisable() override;
};

}  // namespace sc
