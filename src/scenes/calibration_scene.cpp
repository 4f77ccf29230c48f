// The calibration screen as a scene of its own (shelfcats --calibrate).

#include "charts/chart.h"
#include "menu/calibration_screen.h"
#include "save/data_manager.h"
#include "scenes/scenes.h"
#include "scenes/widgets.h"

namespace sc::scenes {

void buildCalibration(Scene& scene, const std::function<void(int)>& onAccepted) {
    GameObject& cameraObj = scene.createObject("Main Camera");
    auto& camera = cameraObj.addComponent<Camera>();
    camera.orthographicSize = 8.0f;
    // The room: a warm wall, and dark wood around the view.
    camera.backgroundColor = Color::rgb(0xfde9d8);
    camera.letterboxColor = Color::rgb(0x3a2724);
    GameObject& ui = canvas(scene, "Calibration", 10);
    label(ui, "Title", "Audio offset", {0, 330}, 56, INK);
    Text& prompt = label(ui, "Prompt", "", {0, 140}, 44, INK, {480, 200});
    Text& result = label(ui, "Result", "", {0, -40}, 52, PINK, {480, 160});
    Button& accept = button(ui, "Accept", "Accept", {0, -220});
    Button& retry = button(ui, "Retry", "Retry", {0, -330});

    GameObject& o = scene.createObject("Clicks");
    auto& clicks = o.addComponent<AudioSource>();
    auto& screen = o.addComponent<CalibrationScreen>();
    // At the tempo of the song the player plays now.
    double bpm = 120.0;
    SaveData save;
    if (DataManager* dm = DataManager::Instance()) {
        save = dm->Load();
    }
    const std::string song = save.curSong.empty() ? std::string("s_happy_family") : save.curSong;
    if (auto asset = Song::load(scene, "song/" + song, /*withAudio=*/false)) {
        if (auto tab = asset.value()->tab()) {
            bpm = tab.value().bpm;
        }
        asset.value()->gameObject().destroy();
    }
    screen.bpm = bpm;
    clicks.setClip(CalibrationScreen::clickTrack(bpm));
    screen.clicks = clicks;
    screen.prompt = prompt;
    screen.result = result;
    screen.acceptButton = accept;
    screen.retryButton = retry;
    screen.onAccepted = onAccepted;
}

}  // namespace sc::scenes
