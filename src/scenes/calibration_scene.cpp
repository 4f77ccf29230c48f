// The calibration screen: a scene of its own (shelfcats --calibrate), and a
// full-screen overlay of the menu that the settings panel opens.

#include "charts/chart.h"
#include "menu/calibration_screen.h"
#include "save/data_manager.h"
#include "scenes/menu_panels.h"
#include "scenes/scenes.h"
#include "scenes/widgets.h"

namespace sc::scenes {

namespace {

// The tempo of the song the player plays now (the first song without a save).
double currentTempo(Scene& scene) {
    SaveData save;
    if (DataManager* dm = DataManager::Instance()) {
        save = dm->Load();
    }
    const std::string song = save.curSong.empty() ? std::string("s_happy_family") : save.curSong;
    double bpm = 0.0;
    if (auto asset = Song::load(scene, "song/" + song, /*withAudio=*/false)) {
        if (auto tab = asset.value()->tab()) {
            bpm = tab.value().bpm;
        }
        asset.value()->gameObject().destroy();
    }
    return bpm;
}

// The screen's texts and buttons on `root`, its clicks on the child "Clicks".
CalibrationScreen& buildScreen(GameObject& root) {
    localized(root, "Title", "calibration_title", {0, 330}, 56, INK, {480, 100});
    Text& prompt = localized(root, "Prompt", CalibrationScreen::TAP_TERM, {0, 140}, 44, INK, {480, 200});
    Text& result = localized(root, "Result", "", {0, -40}, 52, PINK, {480, 160});
    Button& accept = button(root, "OffsetAcceptButton", "", {0, -220});
    localized(accept.gameObject(), "Label", "calibration_accept", {0, 4}, 40, BUTTON_INK, {300, 92});
    Button& retry = button(root, "OffsetRetryButton", "", {0, -330});
    localized(retry.gameObject(), "Label", "calibration_retry", {0, 4}, 40, BUTTON_INK, {300, 92});

    GameObject& o = uiObject(root, "Clicks", {0, 0}, {0, 0});
    auto& clicks = o.addComponent<AudioSource>();
    auto& screen = o.addComponent<CalibrationScreen>();
    screen.tempo = [&scene = root.scene()] { return currentTempo(scene); };
    screen.clicks = clicks;
    screen.prompt = prompt;
    screen.result = result;
    screen.acceptButton = accept;
    screen.retryButton = retry;
    return screen;
}

}  // namespace

void buildCalibration(Scene& scene, const std::function<void(int)>& onAccepted) {
    GameObject& cameraObj = scene.createObject("Main Camera");
    auto& camera = cameraObj.addComponent<Camera>();
    camera.orthographicSize = 8.0f;
    // The room: a warm wall, and dark wood around the view.
    camera.backgroundColor = Color::rgb(0xfde9d8);
    camera.letterboxColor = Color::rgb(0x3a2724);
    GameObject& ui = canvas(scene, "Calibration", 10);
    CalibrationScreen& screen = buildScreen(ui);
    screen.onAccepted = onAccepted;
    screen.onBack = [] {
        if (Engine::exists()) {
            Engine::current().quit();
        }
    };
}

GameObject& buildCalibrationOverlay(GameObject& overlay) {
    GameObject& root = uiObject(overlay, "Calibration", {0, 0}, {2000, 2000});
    auto& back = root.addComponent<Image>();
    back.color = Color::rgb(0xfde9d8);
    back.raycastTarget = true;  // every tap on it is a tap on the beat
    CalibrationScreen& screen = buildScreen(root);
    Button& close = button(root, "OffsetBackButton", "", {0, -430}, {240, 76});
    localized(close.gameObject(), "Label", "settings_back", {0, 4}, 34, BUTTON_INK, {220, 70});
    screen.backButton = close;
    // Accepted or left, the settings panel under it shows again.
    Ref<GameObject> self(root);
    auto hide = [self] {
        if (self) self->setActive(false);
    };
    screen.onAccepted = [hide](int) { hide(); };
    screen.onBack = hide;
    root.setActive(false);
    return root;
}

}  // namespace sc::scenes
