#pragma once
// The game's two scenes and their templates. This is the one place that knows
// every concrete component and asset path.

#include <functional>

namespace sc {
class GameObject;
class Play;
class Scene;
using Template = std::function<void(GameObject& root)>;
}  // namespace sc

namespace sc::scenes {

constexpr int MENU_SCENE = 0;
constexpr int STAGE_SCENE = 1;

// Collision layers.
constexpr unsigned short LAYER_FALLING = 0x0002;
constexpr unsigned short LAYER_CATCHER = 0x0004;
constexpr unsigned short LAYER_FLOOR = 0x0008;
constexpr unsigned short LAYER_PROBE = 0x0010;

// Stage geometry, world units (the view is 9 wide and 16 tall).
constexpr float CATCH_LINE_Y = -5.8f;
constexpr float CATCHER_Y = -6.5f;
constexpr float WALL_TOP_Y = 7.2f;
constexpr float THROWER_SLOT_X = 2.4f;
constexpr float THROWER_HEIGHT = 0.92f;  // above the shelf's centre
constexpr float FALLING_RADIUS = 0.25f;
constexpr float FALLING_GRAVITY_SCALE = 1.6f;

// Templates of the stage scene. Each builds its objects for the play it is
// given, and hands that play to every component that takes part in it.
Template throwerTemplate(Play& play);
Template fallingTemplate(Play& play);
Template trailPiece(Play& play);
Template trailTemplate(Play& play);
Template probeTemplate(Play& play);
Template shelfTemplate(Play& play);
Template wreckTemplate(Play& play);
void catchTextTemplate(GameObject& root);

// Registers both scenes with the engine.
void registerAll();

// Builds the stage scene's content into a scene (also used by tests).
void buildStage(Scene& scene);
void buildMenu(Scene& scene);
// The audio offset's calibration screen (shelfcats --calibrate); onAccepted
// gets the offset the player accepted, once it is saved.
void buildCalibration(Scene& scene, const std::function<void(int)>& onAccepted);

}  // namespace sc::scenes
