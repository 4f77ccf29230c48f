#pragma once

#include <functional>
#include <string>

namespace sc {

class Engine;

// Parses the command line and runs the game; returns the process exit code.
int runApp(int argc, char** argv);

// The game in a window, as a player starts it.
struct WindowPlay {
    std::string dataDir;   // empty: the per-user data folder
    std::string assetDir;  // empty: the packaged assets
    bool fullscreen = false;
    // No display: SDL's offscreen video driver and dummy sound device.
    bool offscreen = false;
    // Called once the menu scene is loading, before the first frame (tests
    // put the player's hands here).
    std::function<void(Engine&)> onStarted;
};

// Runs until the window closes or the game quits; returns the exit code, or
// -1 when no window could open.
int playInWindow(const WindowPlay& play);

}  // namespace sc
