#pragma once
// What the game sees of the engine. One Engine runs at a time; the static
// facades (Time, Input, Random, Assets, SceneManager, ...) reach it.
//
// The frame loop, per frame:
//   1. clocks advance: real time by the frame's real seconds; game time by the
//      same, clamped to maxFrameSeconds and scaled by the time scale
//   2. input of the frame is taken
//   3. components that became active run start
//   4. physics steps, each of fixedDeltaTime game seconds, while the step
//      clock is behind game time, at most maxStepsPerFrame: fixedUpdate, the
//      world step, then the trigger touches of the step
//   5. update, then the routines whose waits are over resume
//   6. the backend draws the frame
//   7. destroyed objects go (onDisable, onDestroy), scene loads happen

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/animation.h"
#include "platform/assets.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/event.h"
#include "platform/files.h"
#include "platform/haptics.h"
#include "platform/input.h"
#include "platform/json.h"
#include "platform/localization.h"
#include "platform/log.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/result.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/services.h"
#include "platform/song_clock.h"
#include "platform/sprites.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace sc {

namespace detail {
class World;
class Backend;
}  // namespace detail

struct EngineConfig {
    bool headless = true;
    std::filesystem::path assetDir;  // empty: the packaged assets
    std::filesystem::path dataDir;   // empty: the per-user data folder
    int screenWidth = 540;           // pixels
    int screenHeight = 960;          // pixels
    int targetFps = 120;             // frames per second
    double fixedDeltaTime = 0.02;    // seconds per physics step
    // A frame longer than this advances game time by this much only: the game
    // slows down instead of calculating lots of steps at once, so the player
    // can still steer after a hitch.
    double maxFrameSeconds = 0.1;
    // And never more steps than this in one frame, for the same reason.
    int maxStepsPerFrame = 8;
    std::uint64_t seed = 0;  // 0: seeded from the clock
    bool logToFile = true;   // a log file in the data folder
};

// Scripted input and screen of the headless backend.
class HeadlessControls {
public:
    void pointerPress(Vec2 pixels);
    void pointerMove(Vec2 pixels);
    void pointerRelease();
    void keyPress(Key key);  // pressed in the next frame, and let go in it
    void keyDown(Key key);   // held from the next frame on, until keyUp
    void keyUp(Key key);
    // Wheel steps, positive away from the player, at the pointer's position.
    void wheel(float steps);
    // A game controller's left stick moved to x (-1 to 1), from the next frame.
    void stick(float x);
    void setScreenSize(int width, int height);

private:
    friend class detail::Backend;
    friend class Engine;
    explicit HeadlessControls(detail::Backend& b) : backend_(b) {}
    detail::Backend& backend_;
};

class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& current();
    static bool exists();

    const EngineConfig& config() const { return config_; }

    // Runs one frame that took the given real seconds.
    void frame(double realSeconds);
    // Headless: runs frames at the target rate for the given real seconds.
    void advance(double realSeconds);
    void runFrames(int count);
    // The real seconds of one frame at the target rate.
    double frameSeconds() const { return 1.0 / config_.targetFps; }
    void setTargetFps(int fps) { config_.targetFps = fps; }

    HeadlessControls& controls() { return *controls_; }
    // Replaces the headless backend (the windowed game does).
    void setBackend(std::unique_ptr<detail::Backend> backend);

    // The hosted services of this run (database, games service, review
    // flow, adverts, analytics). Install them before the first scene starts;
    // they live as long as the engine, past its scenes.
    ServiceSet& services() { return *services_; }
    void setServices(ServiceSet services) { *services_ = std::move(services); }

    // Quits the loop of a windowed run; the headless caller reads it.
    void quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    // From now on SIGINT and SIGTERM ask the running engine to quit (at its
    // next frame) instead of ending the process, so every run mode ends as
    // a quit does, saving what a quit saves. Installed before SDL starts, so
    // SDL keeps these and installs none of its own.
    static void quitOnSignals();

    detail::World& world() { return *world_; }

private:
    EngineConfig config_;
    // Declared before the world, so the services outlive every component.
    std::unique_ptr<ServiceSet> services_ = std::make_unique<ServiceSet>();
    std::unique_ptr<detail::World> world_;
    std::unique_ptr<detail::Backend> backend_;
    std::unique_ptr<HeadlessControls> controls_;
    double pendingRealSeconds_ = 0.0;
    bool quitRequested_ = false;
};

}  // namespace sc
