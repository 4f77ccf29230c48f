#include "menu/cartoon_event.h"
#include "menu/character_manager.h"
#include "menu/confirm_dialog.h"
#include "menu/master.h"
#include "menu/song_manager.h"
#include "online/ad_manager.h"
#include "save/data_manager.h"
#include "save/save_notice.h"
#include "scenes/animations.h"
#include "scenes/menu_panels.h"
#include "scenes/online_ui.h"
#include "scenes/scenes.h"
#include "scenes/widgets.h"
#include "sound/sound_effects.h"

namespace sc::scenes {

namespace {

// Above the menu (10) and the coin display (20); adverts draw above it.
constexpr int OVERLAY_ORDER = 40;
// Above everything, adverts too: a message about an advert's outcome shows
// as the advert closes.
constexpr int TOAST_ORDER = 1100;

// The toast: a dark pill with light text low on the screen, over the bar of
// buttons and clear of the panels' own buttons; it takes no touches.
void buildToast(Scene& scene) {
    GameObject& c = canvas(scene, "ToastUI", TOAST_ORDER);
    GameObject& host = uiObject(c, "Toast", {0, -300}, {500, 96});
    host.setTag(Toast::TAG);
    // One object draws the pill and its text, so both show and hide together.
    GameObject& pill = uiObject(host, "Message", {0, 0}, {500, 96});
    pill.addComponent<Image>().color = {0.23f, 0.15f, 0.14f, 0.92f};
    auto& text = pill.addComponent<Text>();
    text.fontSize = 28;
    text.color = Color::rgb(CREAM);
    text.wrap = true;
    host.addComponent<Toast>().message = text;
}

// The question before a spend or an advert: over the panels, under the toast.
void buildConfirmDialog(GameObject& overlay) {
    GameObject* root = nullptr;
    GameObject& card = panel(overlay, ConfirmDialog::NAME, "", root);
    card.setSize({470, 300});
    if (GameObject* t = card.findChild("Title")) {
        t->destroy();
    }
    auto& dialog = root->addComponent<ConfirmDialog>();
    Text& question = label(card, "Question", "", {0, 50}, 32, INK, {420, 150});
    question.wrap = true;
    dialog.question = question;
    Button& yes = button(card, "ConfirmYes", " ", {-110, -85}, {200, 84});
    Button& no = button(card, "ConfirmNo", "", {110, -85}, {200, 84});
    localized(no.gameObject(), "Label", "confirm_cancel", {0, 4}, 34, CREAM, {190, 80});
    if (GameObject* l = yes.gameObject().findChild("Label")) {
        Text* t = l->getComponent<Text>();
        t->fontSize = 34;
        dialog.yesLabel = *t;
    }
    dialog.yes = yes;
    dialog.no = no;
}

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

    buildConfirmDialog(overlay);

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
    // Sound effects follow the saved game's switch.
    scene.createObject("SoundEffects").addComponent<SoundEffects>().isOn = [] {
        return DataManager::switches().sfx;
    };
    // An earned reward refreshes the panel that shows its item, and a cat it
    // unlocked comes out of the gift box. (A later menu scene's manager
    // gives way to the first, which keeps these.)
    scene.createObject("AdManager").addComponent<AdManager>().rewardGranted +=
        [](const std::string& id, bool unlocked) {
            if (id.starts_with("s_")) {
                SongManager::UpdateButtons();
            } else if (id.starts_with("c_") || id.starts_with("t_")) {
                if (unlocked) {
                    CharacterManager::ShowNewCat(id);  // the gift box, closed
                }
                CharacterManager::UpdateButtons();
            }
        };
    GameObject& managers = scene.createObject("Shell");
    auto& master = managers.addComponent<Master>();
    master.LoadingUI = loading.gameObject();
    master.stageCurtain = curtain;
    master.cameraObj = cameraAnim;
    master._buttons = buttons;
    buildOnline(scene);
    buildToast(scene);
}

void registerAll() {
    SceneManager::registerScene(MENU_SCENE, "Menu", buildMenu);
    SceneManager::registerScene(STAGE_SCENE, "Stage", buildStage);
}

}  // namespace sc::scenes
