/*
 * Fills the cats panel's card and wires it to one CharacterManager, which is put on the card's
 * parent. Most clicks pass through a small binder that tests its reference to the manager before
 * calling it, while the coin advert button calls a static function instead. The grid is left empty
 * here: the manager receives the grid object and the function that dresses one cat button. The
 * gift box is built last and hidden, with its closed and opened pictures as separate children.
 */
#include "menu/character_manager.h"
#include "scenes/menu_panels.h"
#include "scenes/widgets.h"

namespace sc::scenes {

namespace {

// One size for the button and its lock veil, so that the veil covers the card exactly.
constexpr Vec2 CAT_BUTTON{110, 110};

// One cat of the grid: its picture, and the marks of a locked cat, of one
// had by adverts (with the count) and of the one in place.
void characterButtonTemplate(GameObject& root) {
    // A new rect with only its size set, so the position stays at the type's default and placing
    // the button in the grid is left to the code that uses the template.
    RectTransform r;
    r.sizeDelta = CAT_BUTTON;
    root.setRect(r);
    auto& card = root.addComponent<Image>();
    card.sprite = loadSprite("UI/char_card");
    card.preserveAspect = false;
    card.raycastTarget = true;
    auto& button = root.addComponent<Button>();
    auto& events = root.addComponent<CharacterEvents>();
    // The click handler keeps this reference and tests it on each click, so a click that finds no
    // component does nothing.
    Ref<CharacterEvents> self(events);
    button.onClick += [self] {
        if (CharacterEvents* e = self.get()) e->OnClick();
    };
    image(root, "Image", "UI/icon_cat", {0, 0}, {98, 92});

    GameObject& lock = uiObject(root, "LockOverlay", {0, 0}, CAT_BUTTON);
    auto& veil = lock.addComponent<Image>();
    veil.sprite = loadSprite("UI/char_card");  // the card's own rounded shape, darkened
    veil.preserveAspect = false;
    // At an alpha of 0.35 the veil tints the card but leaves the cat recognisable.
    veil.color = {0.36f, 0.23f, 0.21f, 0.35f};
    image(lock, "Lock", "UI/icon_lock", {30, -30}, {40, 40});

    GameObject& ad = uiObject(root, "AdOverlay", {0, 0}, {100, 100});
    image(ad, "Ad", "UI/icon_ad", {-30, 30}, {38, 38});
    // A starting text only; the template does not know which cat it is for.
    Text& count = label(ad, "Count", "0/5", {-6, -36}, 22, CREAM, {90, 30});
    count.outline = Color::rgb(INK);

    // All three marks leave here switched on. The template does not choose between them, so the
    // code that uses it has to.
    image(root, "SelectedOverlay", "UI/icon_check", {34, 34}, {40, 40});
}

// The Button sits on the icon's own object, and the icon takes the pointer, so the touch area is
// the full given size. The Button is returned so that the caller can bind its click.
Button& iconButton(GameObject& parent, const std::string& name, const char* icon, Vec2 at, Vec2 size) {
    Image& i = image(parent, name, icon, at, size);
    i.raycastTarget = true;
    return i.gameObject().addComponent<Button>();
}

}  // namespace

// Needs a card as menuPanel returns it: with a parent to carry the manager and a "Content" child
// for the widgets. Both are dereferenced without a test.
void buildCharacterPanel(GameObject& card) {
    GameObject& panelRoot = *card.parent();
    GameObject& content = *card.findChild("Content");
    auto& manager = panelRoot.addComponent<CharacterManager>();
    Ref<CharacterManager> self(manager);
    // Each handler holds its own copy of `self` and `fn`, because it runs long after this function
    // has returned.
    auto bind = [self](Button& b, auto fn) {
        b.onClick += [self, fn] {
            if (CharacterManager* m = self.get()) fn(*m);
        };
    };

    // Modes at the left, the slots (or the catcher) beside them.
    bind(iconButton(content, "ThrowerModeButton", "UI/icon_thrower_mode", {-178, 214}, {70, 70}),
         [](CharacterManager& m) { m.ChangeType(CharacterManager::THROWER); });
    bind(iconButton(content, "CatcherModeButton", "UI/icon_catcher_mode", {-178, 136}, {70, 70}),
         [](CharacterManager& m) { m.ChangeType(CharacterManager::CATCHER); });
    // Slot 0 is the left frame at x -45 and slot 1 the right one at 115. The handler captures the
    // number by value, so each button keeps its own slot after the loop ends.
    for (int slot = 0; slot < 2; ++slot) {
        Image& frame = image(content, slot == 0 ? "LThrowerButton" : "RThrowerButton", "UI/char_card",
                             {slot == 0 ? -45.0f : 115.0f, 175}, {140, 130});
        frame.preserveAspect = false;
        frame.raycastTarget = true;
        image(frame.gameObject(), "Image", "UI/icon_cat", {0, 0}, {128, 120});
        bind(frame.gameObject().addComponent<Button>(), [slot](CharacterManager& m) { m.ChangeSlot(slot); });
    }
    // Centred at 35, midway between the frames at -45 and 115, so it covers the same space as the
    // two slots.
    image(content, "CatcherImage", "UI/icon_cat", {35, 175}, {160, 142});

    // One tab per tier.
    const char* tabText[3] = {"Common", "Rare", "Legend"};
    // Tiers count from 1, the texts from 0. The x offsets come out as -142, 0 and 142, which
    // leaves 2 pixels between tabs 140 wide. Tier 1 starts with the opened picture.
    for (int tier = 1; tier <= 3; ++tier) {
        Image& tab =
            image(content, "Tab" + std::to_string(tier) + "Button",
                  tier == 1 ? "UI/tab1_opened" : "UI/tab_closed", {(tier - 2) * 142.0f, 84}, {140, 64});
        tab.preserveAspect = false;
        tab.raycastTarget = true;
        label(tab.gameObject(), "Label", tabText[tier - 1], {0, -4}, 22, INK, {120, 40});
        bind(tab.gameObject().addComponent<Button>(), [tier](CharacterManager& m) { m.OnTierChange(tier); });
    }
    // The tabs stand on the grid's card.
    Image& shelf = image(content, "GridBack", "UI/char_card", {0, -64}, {430, 236});
    shelf.preserveAspect = false;
    // It has no size of its own and serves as the origin for the cat buttons, just below the
    // shelf's top edge.
    GameObject& grid = uiObject(content, "CharacterGrid", {0, 46}, {0, 0});
    manager.Content = grid;
    manager.CharacterTemplate = characterButtonTemplate;

    Button& draw = button(content, "RandomCharacterButton", "", {-108, -222}, {200, 84});
    image(draw.gameObject(), "Coin", "UI/icon_coin", {-60, 4}, {44, 44});
    // The price is only a text here; changing it does not change what RequestRandomPurchase
    // charges.
    label(draw.gameObject(), "Price", "3000", {22, 4}, 32, CREAM, {120, 60});
    bind(draw, [](CharacterManager& m) { m.RequestRandomPurchase(); });
    Button& coins = button(content, "CharacterAdButton", "", {108, -222}, {200, 84});
    image(coins.gameObject(), "Ad", "UI/icon_ad", {-58, 4}, {48, 48});
    label(coins.gameObject(), "Label", "+1000", {22, 4}, 32, CREAM, {120, 60});
    // A static call, so it needs neither the manager object nor `bind`.
    coins.onClick += [] { CharacterManager::OnGatherCoin(); };
    // Lies on the same row as the two buttons above and is wide enough to cover both, hence hidden
    // at the start.
    Text& hint = label(content, "CharacterDirection", "Watch adverts for a cat to make it yours", {0, -222},
                       24, INK, {420, 80});
    hint.wrap = true;
    hint.gameObject().setActive(false);

    // The gift box of a new cat: closed until tapped, then the cat inside.
    GameObject& overlay = uiObject(card, "NewCatOverlay", {0, -PANEL_Y}, {2000, 2000});
    auto& dim = overlay.addComponent<Image>();
    dim.color = {0.2f, 0.12f, 0.1f, 0.55f};
    // Keeps taps off the panel while the gift box is up.
    dim.raycastTarget = true;
    Image& closed = image(overlay, "Closed", "UI/giftbox_closed", {0, 20}, {260, 260});
    closed.raycastTarget = true;
    bind(closed.gameObject().addComponent<Button>(), [](CharacterManager& m) { m.OpenGiftbox(); });
    Text& tapHint = label(closed.gameObject(), "Hint", "Tap the gift!", {0, -170}, 36, CREAM, {400, 60});
    tapHint.outline = Color::rgb(INK);
    // The cat, the title and the close button are children of this picture, so they appear and
    // vanish with it.
    Image& opened = image(overlay, "Opened", "UI/giftbox_opened", {0, 40}, {360, 348});
    image(opened.gameObject(), "Image", "UI/icon_cat", {0, 40}, {200, 200});
    Text& hooray = label(opened.gameObject(), "Title", "A new cat!", {0, 210}, 44, CREAM, {400, 60});
    hooray.outline = Color::rgb(INK);
    bind(button(opened.gameObject(), "CloseNewCat", "Hooray!", {0, -230}, {260, 88}),
         [](CharacterManager& m) { m.CloseNewCatOverlay(); });
    // Hidden separately from the overlay, so that showing the overlay for the first time brings up
    // only the closed box.
    opened.gameObject().setActive(false);
    overlay.setActive(false);
}

}  // namespace sc::scenes
