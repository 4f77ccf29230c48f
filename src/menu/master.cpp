/*
 * Holds the open panel as one static value and announces each change through togglePanel, with
 * names as its text form. The playing flag goes through the same setter, so starting or ending
 * play also closes the open panel. On start the services' check is begun, the button bar is
 * shared, and a background routine loads the stage scene and then lifts the curtain.
 */
#include "menu/master.h"

#include <array>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/services.h"

namespace sc {

namespace {

// In the order of the members' values.
constexpr std::array<const char*, 6> kMemberNames{"Music",   "Character", "Store",
                                                  "Setting", "Ranking",   "Closed"};

}  // namespace

// A value outside the table reads as "Closed"; a negative one becomes a huge index in the cast and
// is caught by the same test.
const char* Master::memberName(Panel panel) {
    const auto i = static_cast<std::size_t>(panel);
    return i < kMemberNames.size() ? kMemberNames[i] : "Closed";
}

// The position in the table is the enum value, so "Store" at index 2 gives Panel::Store. The match
// is exact, including case.
std::optional<Master::Panel> Master::parsePanel(std::string_view name) {
    for (std::size_t i = 0; i < kMemberNames.size(); ++i) {
        if (name == kMemberNames[i]) {
            return static_cast<Panel>(i);
        }
    }
    return std::nullopt;
}

std::optional<std::string> Master::openedPanel() {
    if (_openedPanel == Panel::Closed) {
        return std::nullopt;
    }
    return std::string(memberName(_openedPanel));
}

void Master::setOpenedPanel(const std::string& name) {
    if (name == memberName(_openedPanel)) {
        return;
    }
    const auto parsed = parsePanel(name);
    if (!parsed) {
        // No part of the game writes such a name; raising an event for a
        // panel nobody asked for would open the song list.
        Log::error("menu: \"{}\" names no panel", name);
        return;
    }
    // Stored before the event is raised, so a handler that asks for openedPanel() already gets the
    // new panel.
    _openedPanel = *parsed;
    if (!togglePanel.empty()) {
        togglePanel.invoke(*parsed);
    }
}

void Master::setIsPlaying(bool value) {
    _isPlaying = value;
    setOpenedPanel(memberName(Panel::Closed));
    if (GameObject* bar = Buttons.get()) {
        bar->setActive(!value);
    }
}

void Master::resetForTests() {
    _openedPanel = Panel::Closed;
    _isPlaying = false;
    Buttons = {};
    togglePanel = nullptr;
}

void Master::start() {
    Engine::current().setTargetFps(TARGET_FRAME_RATE);

    // Nothing waits for the bootstrap: the services that need it fail in
    // their own ways later when it did not succeed.
    Services::checkAndFixDependencies([](int status) {
        if (status == Services::DEPENDENCIES_AVAILABLE) {
            Services::bringUp();
        } else {
            Log::error("{}", status);
        }
    });

    // setIsPlaying is static and reaches the bar only through this shared reference.
    Buttons = _buttons;
    LoadStageScene();
}

void Master::LoadStageScene() { startBackgroundRoutine(loadStageSceneRoutine()); }

Routine Master::loadStageSceneRoutine() {
    // A stage scene that is already there is used as it is, so a second call after loading does
    // not stack another copy.
    if (!SceneManager::sceneByIndex(STAGE_SCENE_INDEX)) {
        const auto load = SceneManager::loadSceneAdditive(STAGE_SCENE_INDEX);
        while (!load->isDone()) {
            co_await waitRealtime(SCENE_LOAD_POLL_SECONDS);
        }
    }
    if (GameObject* loading = LoadingUI.get()) {
        loading->setActive(false);
    }
    if (GameObject* curtain = stageCurtain.get()) {
        if (auto* animator = curtain->getComponent<Animator>()) {
            animator->play("fade_out_slow");
        } else {
            Log::error("menu: the stage curtain \"{}\" has no animation", curtain->name());
        }
    }
    if (Animator* camera = cameraObj.get()) {
        camera->play("zoom_in");
    }
}

}  // namespace sc
