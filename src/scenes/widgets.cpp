/*
 * Makes the widgets the game's screens are put together from, and the stage's interface out of
 * them. Each helper creates a child object, adds its components and returns the part a caller is
 * likely to change: label and image start from uiObject, button from image, and panel from all of
 * these. buildStageUI uses them to lay out the stage's canvas, leaves the parts that are not
 * needed yet hidden, and returns references to them; what its buttons and swipes do is wired up by
 * the caller.
 */
#include "scenes/widgets.h"

#include "menu/setting_manager.h"
#include "player/swipe_to_play.h"
#include "save/coin_manager.h"
#include "scenes/animations.h"
#include "sound/sound_effects.h"

namespace sc::scenes {

// A missing asset does not stop a screen from being built: the error is logged here, and image()
// simply keeps an empty sprite.
std::optional<Sprite> loadSprite(const char* path) {
    auto s = Sprite::load(path);
    if (!s) {
        Log::error("{}", s.error());
        return std::nullopt;
    }
    return std::move(s).value();
}

GameObject& uiObject(GameObject& parent, const std::string& name, Vec2 at, Vec2 size) {
    return parent.createChild(name, at, size);
}

Text& label(GameObject& parent, const std::string& name, const std::string& text, Vec2 at, int size,
            std::uint32_t color, Vec2 box) {
    GameObject& o = uiObject(parent, name, at, box);
    auto& t = o.addComponent<Text>();
    t.setText(text);
    t.fontSize = size;
    t.color = Color::rgb(color);
    return t;
}

Text& localized(GameObject& parent, const std::string& name, const char* term, Vec2 at, int size,
                std::uint32_t color, Vec2 box) {
    // The term itself is the label's first text, until LocalizedText replaces it.
    Text& t = label(parent, name, term, at, size, color, box);
    t.gameObject().addComponent<LocalizedText>().term = term;
    return t;
}

// raycastTarget is left as it is; a widget that has to take the pointer switches it on itself.
Image& image(GameObject& parent, const std::string& name, const char* path, Vec2 at, Vec2 size) {
    GameObject& o = uiObject(parent, name, at, size);
    auto& i = o.addComponent<Image>();
    i.sprite = loadSprite(path);
    return i;
}

// The click sound and the haptic are added here, so callers add just their own action with +=,
// which keeps both. An empty text makes no "Label" child, which leaves room for an icon and a text
// of the caller's own.
Button& button(GameObject& parent, const std::string& name, const std::string& text, Vec2 at, Vec2 size) {
    Image& img = image(parent, name, "UI/button", at, size);
    img.raycastTarget = true;
    img.preserveAspect = false;
    auto& b = img.gameObject().addComponent<Button>();
    b.onClick += [] {
        SoundEffects::play(SoundEffects::Sfx::Click);
        HapticManager::StartButtonHaptic();
    };
    if (!text.empty()) {
        label(img.gameObject(), "Label", text, {0, 4}, 40, CREAM, size);
    }
    return b;
}

// Two objects come back: the card, for adding content, and through root the dimmer around it. Show
// or hide the panel by the dimmer; hiding the card alone would leave the screen dark and the
// pointer blocked.
GameObject& panel(GameObject& parent, const std::string& name, const std::string& title, GameObject*& root) {
    GameObject& dim = uiObject(parent, name, {0, 0}, {2000, 2000});
    auto& shade = dim.addComponent<Image>();
    shade.color = {0.2f, 0.12f, 0.1f, 0.45f};
    shade.raycastTarget = true;  // nothing under the panel takes the pointer
    Image& card = image(dim, "Card", "UI/panel", {0, 20}, {470, 336});
    card.preserveAspect = false;
    label(card.gameObject(), "Title", title, {0, 96}, 52, INK);
    root = &dim;
    return card.gameObject();
}

GameObject& canvas(Scene& scene, const std::string& name, int order) {
    GameObject& o = scene.createObject(name);
    o.addComponent<Canvas>().sortingOrder = order;
    return o;
}

namespace {

GameObject& swipeControl(GameObject& parent, const std::string& name, const std::string& text) {
    // The whole screen takes the gesture; only the hint is drawn, and it is
    // what fades.
    GameObject& o = uiObject(parent, name, {0, 0}, {2000, 2000});
    auto& hit = o.addComponent<Image>();
    // Fully transparent, yet still the target of the pointer across the screen.
    hit.color = {1, 1, 1, 0};
    hit.raycastTarget = true;
    o.addComponent<CanvasGroup>().alpha = 0.0f;
    auto& anim = o.addComponent<Animator>();
    // Real time again: the prompt to continue has to fade while the game is paused.
    anim.unscaledTime = true;
    anim.setController(anims::fades());
    auto& swipe = o.addComponent<SwipeToPlay>();
    swipe.animator = anim;
    swipe.animatedStart = true;
    swipe.swipeThreshold = 160;
    image(o, "Paw", "UI/swipe_hand", {0, -250}, {256, 192});
    Text& t = label(o, "Hint", text, {0, -135}, 46, INK);
    t.outline = Color::rgb(0xFFFFFF);
    o.setActive(false);
    return o;
}

}  // namespace

StageUI buildStageUI(Scene& scene) {
    StageUI ui;
    GameObject& c = canvas(scene, "StageUI", 0);
    ui.canvas = c;

    // The top bar: lives and coins at the left, the score in the middle, the
    // pause button and the speed at the right.
    ui.life = label(c, "Lives", "X3", {-150, 428}, 40, INK, {120, 60});
    ui.life->align = TextAlign::Left;
    image(ui.life->gameObject(), "Heart", "UI/icon_heart", {-94, 2}, {58, 58});
    ui.life->gameObject().setActive(false);

    // The coins sit on a canvas of their own above the menu's panels, so a
    // purchase is seen to take them.
    GameObject& coinCanvas = canvas(scene, "CoinUI", 20);
    GameObject& coins = uiObject(coinCanvas, "Coins", {-180, 368}, {180, 56});
    coins.setTag("cointext");
    image(coins, "Icon", "UI/icon_coin", {-62, 0}, {48, 48});
    Text& coinText = label(coins, "Text", "0", {20, 0}, 36, INK, {120, 56});
    coinText.align = TextAlign::Left;
    Image& sparkle = image(coins, "Sparkle", "skin/falling/trail_1", {-62, 30}, {30, 30});
    // Hidden at the start; CoinManager is given the object as its effect.
    sparkle.gameObject().setActive(false);
    coins.addComponent<CoinManager>().particleSystem = sparkle.gameObject();

    // The score and the best score take nearly the same place, so they are not meant to be seen
    // together: the score starts hidden and the best score shown.
    ui.score = label(c, "Score", "0", {0, 420}, 72, INK, {300, 90});
    ui.score->outline = Color::rgb(0xFFFFFF);
    ui.score->gameObject().setActive(false);
    ui.hiScore = label(c, "Best", "0", {0, 410}, 56, PINK, {300, 90});
    ui.hiScore->outline = Color::rgb(0xFFFFFF);
    label(ui.hiScore->gameObject(), "Caption", "BEST", {0, 50}, 24, INK, {200, 36});
    ui.speed = label(c, "Speed", "", {196, 362}, 34, PINK, {160, 50});

    Image& pause = image(c, "Pause", "UI/icon_pause", {220, 430}, {72, 72});
    pause.raycastTarget = true;
    // A bare Button, without the sound and haptic that button() adds.
    pause.gameObject().addComponent<Button>();
    pause.gameObject().setActive(false);
    ui.pauseButton = pause.gameObject();

    // The next-level sign.
    Image& sign = image(c, "NextLevel", "UI/sign", {0, 150}, {440, 132});
    sign.preserveAspect = false;
    auto& signText = sign.gameObject().addComponent<Text>();
    signText.fontSize = 40;
    signText.color = Color::rgb(CREAM);
    auto& signLoc = sign.gameObject().addComponent<LocalizedText>();
    signLoc.term = "next_level";
    auto& signAnim = sign.gameObject().addComponent<Animator>();
    signAnim.setController(anims::sign());
    // The image and the text each have their own alpha, so both are cleared. This comes after the
    // text's colour is set, as a later assignment would replace the alpha too. The sign stays
    // active but unseen.
    sign.color.a = 0.0f;
    signText.color.a = 0.0f;
    ui.nextQueueSign = sign.gameObject();

    ui.countdown = label(c, "Countdown", "", {0, 40}, 110, INK, {480, 160});
    ui.countdown->outline = Color::rgb(0xFFFFFF);
    // It bounces in real time: a resumed play is counted in while time is held.
    auto& countdownAnim = ui.countdown->gameObject().addComponent<Animator>();
    countdownAnim.unscaledTime = true;
    countdownAnim.setController(anims::countdown());

    // Praise texts rise from here: above the stage's own texts, under the
    // prompts and panels.
    ui.catchTexts = uiObject(c, "CatchTexts", {0, 0}, {540, 960});

    ui.swipeToPlay = swipeControl(c, "SwipeToPlay", "Swipe to play");
    ui.swipeToContinue = swipeControl(c, "SwipeToContinue", "Swipe to continue");

    GameObject* pauseRoot = nullptr;
    GameObject& pauseCard = panel(c, "PausePanel", "Paused", pauseRoot);
    // On the card, Resume spans y 52 to -40 and End -54 to -146, which leaves 14 pixels between
    // them.
    ui.resumeButton = button(pauseCard, "Resume", "Resume", {0, 6});
    ui.pauseEndButton = button(pauseCard, "End", "End", {0, -100});
    // The dimmer is hidden, and the card and its buttons with it.
    pauseRoot->setActive(false);
    ui.pausePanel = *pauseRoot;

    GameObject* overRoot = nullptr;
    GameObject& overCard = panel(c, "GameOverPanel", "Game Over", overRoot);
    ui.gameoverEndButton = button(overCard, "End", "End", {0, -100});
    overRoot->setActive(false);
    ui.gameoverPanel = *overRoot;

    // Created last, so it is drawn over the game over panel. Its box spans y -34 to 66 and fits
    // between the panel's title, whose box ends at 66, and the End button, whose top is at -34.
    ui.result = label(c, "Result", "", {0, 16}, 60, PINK, {480, 100});
    ui.result->outline = Color::rgb(0xFFFFFF);
    return ui;
}

}  // namespace sc::scenes
