#include "menu/cartoon_event.h"
#include "menu/master.h"
#include "menu/sound_effects.h"
#include "online/ad_manager.h"
#include "save/data_manager.h"
#include "save/save_notice.h"
#include "scenes/animations.h"
#include "scenes/menu_panels.h"
#include "scenes/online_ui.h"
#include "scenes/scenes.h"
#include "scenes/widgets.h"

namespace sc::scenes {

namespace {

// Above the menu (10) and the coin display (20); adverts draw above it.
constexpr int OVERLAY_ORDER = 40;

}  // namespace

void buildMenu(Scene& scene) {
    GameObject& cameraObj = scene.createObject("Main Camera");
    auto& camera = cameraObj.addComponent<Camera>();
    camera.orthographicSize = 8.0f;
    // The room: a warm wall, and dark wood around the view.
    camera.backgroundColor = Color::rgb(0xfde9d8);
    camera.letterboxColor = Color::rgb(0x3a2724);
    auto& cameraAnim = cameraObj.addComponent<Animator>();
    cameraAnim.unscaledTime = true;
    cameraAnim.setController(anims::camera());

    GameObject& c = canvas(scene, "MenuUI", 10);

    // The curtain covers the stage until it is ready.
    GameObject& curtain = uiObject(c, "Curtain", {0, 0}, {2000, 2000});
    auto& cover = curtain.addComponent<Image>();
    cover.color = Color::rgb(0xfde9d8);
    auto& curtainAnim = curtain.addComponent<Animator>();
    curtainAnim.unscaledTime = true;
    curtainAnim.setController(anims::fades());
    Text& loading = label(c, "Loading", "Loading...", {0, 0}, 44, INK);

    GameObject& buttons = buildButtonBar(c);
    buildSongPanel(menuPanel(c, "MusicPanel", "Songs", Master::Panel::Music));
    buildCharacterPanel(menuPanel(c, "CharacterPanel", "Cats", Master::Panel::Character));
    buildStorePanel(menuPanel(c, "StorePanel", "Store", Master::Panel::Store));
    buildSettingPanel(menuPanel(c, "SettingPanel", "Settings", Master::Panel::Setting));
    buildRankingPanel(menuPanel(c, "RankingPanel", "Ranking", Master::Panel::Ranking));

    // Over the menu, the coins and the stage: the age gate, over it the
    // intro cartoon of the first start, and the audio offset's calibration.
    GameObject& overlay = canvas(scene, "OverlayUI", OVERLAY_ORDER);
    buildAgeGate(overlay);
    GameObject& cartoonRoot = buildCartoon(overlay);
    Ref<GameObject> cartoon(cartoonRoot);
    if (GameObject* intro = scene.findObject("CartoonButton")) {
        if (auto* events = intro->getComponent<UIEvents>()) {
            events->cartoon = cartoon;
        }
    }
    Ref<GameObject> calibration(buildCalibrationOverlay(overlay));
    if (GameObject* entry = scene.findObject("CalibrateButton")) {
        entry->getComponent<Button>()->onClick += [calibration] {
            if (calibration) calibration->setActive(true);
        };
    }

    // Over everything: a short notice when a save fails.
    GameObject& saveNotice = uiObject(overlay, "SaveNotice", {0, 300}, {480, 80});
    Text& noticeText = label(saveNotice, "Text", SaveNotice::TEXT, {0, 0}, 30, INK);
    auto& notice = saveNotice.addComponent<SaveNotice>();
    notice.notice = noticeText.gameObject();

    // The data manager outlives scene loads; the shell belongs to the menu.
    GameObject& dataObject = scene.createObject("DataManager");
    auto& data = dataObject.addComponent<DataManager>();
    notice.manager = data;
    data.cartoon = cartoon;
    scene.createObject("SoundEffects").addComponent<SoundEffects>();
    scene.createObject("AdManager").addComponent<AdManager>();
    GameObject& managers = scene.createObject("Shell");
    auto& master = managers.addComponent<Master>();
    master.LoadingUI = loading.gameObject();
    master.stageCurtain = curtain;
    master.cameraObj = cameraAnim;
    master._buttons = buttons;
    buildOnline(scene);
}

void registerAll() {
    SceneManager::registerScene(MENU_SCENE, "Menu", buildMenu);
    SceneManager::registerScene(STAGE_SCENE, "Stage", buildStage);
}

}  // namespace sc::scenes
