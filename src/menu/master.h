#pragma once
// The app shell on the menu scene: frame pacing, the services' bootstrap, the
// loading of the stage scene beside the menu, and the one piece of menu state
// every panel follows (which panel is open) with the playing flag that the
// stage sets.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/animation.h"
#include "platform/event.h"
#include "platform/object.h"
#include "platform/routine.h"

namespace sc {

class Master : public Component {
public:
    // Stored as a 32-bit integer; its text form is the member name.
    enum class Panel : std::int32_t {
        Music = 0,
        Character = 1,
        Store = 2,
        Setting = 3,
        Ranking = 4,
        Closed = 5,
    };

    static constexpr int TARGET_FRAME_RATE = 120;            // frames per second
    static constexpr int STAGE_SCENE_INDEX = 1;              // build index
    static constexpr double SCENE_LOAD_POLL_SECONDS = 0.25;  // real time

    // Shared by the whole app.
    static inline Panel _openedPanel = Panel::Closed;
    static inline bool _isPlaying = false;
    static inline Ref<GameObject> Buttons;
    // Raised with the new value when the open panel changes.
    static inline Event<Panel> togglePanel;

    // The member name of the open panel; none while every panel is closed.
    static std::optional<std::string> openedPanel();
    // Opens the panel of that member name ("Closed" closes every panel).
    // The name of the panel already open changes nothing; a name that is no
    // member is logged and ignored.
    static void setOpenedPanel(const std::string& name);
    static bool isPlaying() { return _isPlaying; }
    // Closes every panel; hides the button bar while playing.
    static void setIsPlaying(bool value);

    static const char* memberName(Panel panel);
    static std::optional<Panel> parsePanel(std::string_view name);

    // Puts the shared state back as at class initialisation.
    static void resetForTests();

    // Set in the scene.
    Ref<GameObject> LoadingUI;     // may be left empty
    Ref<GameObject> stageCurtain;  // carries an Animator
    Ref<Animator> cameraObj;
    Ref<GameObject> _buttons;

    // Loads the stage scene beside the menu in the background; once loaded,
    // hides the loading indicator and lifts the curtain.
    void LoadStageScene();

protected:
    void start() override;

private:
    Routine loadStageSceneRoutine();
};

}  // namespace sc
