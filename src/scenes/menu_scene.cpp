#include "menu/master.h"
#include "menu/sound_effects.h"
#include "online/ad_manager.h"
#include "save/data_manager.h"
#include "scenes/animations.h"
#include "scenes/menu_panels.h"
#include "scenes/online_ui.h"
#include "scenes/scenes.h"
#include "scenes/widgets.h"

namespace sc::scenes {

void buildMenu(Scene& scene) {
    GameObject& cameraObj = scene.createObject("Main Camera");
    cameraObj.addComponent<Camera>().orthographicSize = 8.0f;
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

    // The intro cartoon of the first start.
    GameObject* cartoonRoot = nullptr;
    GameObject& card = panel(c, "Cartoon", "Welcome!", cartoonRoot);
    label(card, "Story", "The cats are throwing\nthings off the shelves.\nCatch them all!", {0, 10}, 30,
          INK, {420, 150});
    Button& go = button(card, "Start", "Let's go", {0, -108});
    cartoonRoot->setActive(false);
    Ref<GameObject> cartoon(*cartoonRoot);
    go.onClick += [cartoon] {
        if (cartoon) cartoon->setActive(false);
    };

    // The data manager outlives scene loads; the shell belongs to the menu.
    GameObject& dataObject = scene.createObject("DataManager");
    auto& data = dataObject.addComponent<DataManager>();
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
