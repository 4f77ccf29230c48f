#pragma once
// Playing the menus from outside: the real menu and stage scenes, driven one
// action a line, as a player would with a finger and the back key.
//
//   tap NAME      press and release at the centre of the shown object called
//                 NAME, or of the button whose label reads NAME; a list
//                 scrolls to it with the wheel first, as a player would
//   swipe         the swipe that starts a play
//   wait SECONDS  let the game run
//   key escape    the back key
//   shot FILE.png the screen as it is now
//
// Blank lines and lines starting with '#' are skipped. An action whose target
// is missing, hidden or covered fails with a line saying so, and the run
// stops there.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/result.h"

namespace sc {

class Engine;
class GameObject;

struct ActionOptions {
    std::filesystem::path dataDir;
    std::filesystem::path assetDir;  // empty: the packaged assets
    std::uint64_t seed = 1;
    // Runs on the new engine before the game's own services fill the slots
    // left empty (a test installs its fakes here).
    std::function<void(Engine&)> beforeServices;
};

struct ActionResult {
    std::string error;                     // the failing action's line; empty when all ran
    std::string saveText;                  // the saved record after the last action
    std::optional<std::string> openPanel;  // none while every panel is closed
    std::string coinDisplay;               // what the coin display shows
    std::vector<std::string> toasts;       // the short messages shown, in order

    Json toJson() const;
};

// One parsed line.
struct Action {
    enum class Kind { Tap, Swipe, Wait, Key, Shot } kind;
    std::string argument;  // NAME, the key or the file
    double seconds = 0.0;
    int line = 0;
};

// Reads an action script; an unknown action or a bad argument names the file
// and the line.
Result<std::vector<Action>> parseActions(const std::string& text, const std::string& source);

// A player's swipe across the lower middle of the screen, a frame a step:
// what starts or continues a play.
void swipeAcrossScreen(Engine& engine);

// Drives a running game.
class MenuDriver {
public:
    explicit MenuDriver(Engine& engine) : engine_(engine) {}

    // The shown object called `name`, or the button labelled so; the error
    // says whether it is missing or hidden.
    static Result<GameObject*> findTarget(const std::string& name);
    Status tap(const std::string& name);
    void swipe();
    void wait(double seconds);
    void pressEscape();
    Status perform(const Action& action);

private:
    Engine& engine_;
};

// Starts the game headless (with an offscreen window when a script takes
// screenshots), waits for the stage, and performs every action.
ActionResult runActions(const std::vector<Action>& actions, const ActionOptions& options);

}  // namespace sc
