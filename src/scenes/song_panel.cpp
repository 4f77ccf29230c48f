/*
 * Builds the song panel: a scrolling list of songs and a row of buttons under it. buildSongPanel
 * puts a SongManager on the panel's root and gives it the list object and the template for one
 * song's button. Clicks reach the manager, or the SongEvents of the song's own button, through
 * checked references.
 */
#include "menu/song_manager.h"
#include "scenes/menu_panels.h"
#include "scenes/widgets.h"

namespace sc::scenes {

namespace {

constexpr Vec2 SONG_BUTTON{420, 80};

// One song button: its title (the first text), the lock of a locked song,
// the best score with its caption for an owned one, and the paw of the
// current song.
void songButtonTemplate(GameObject& root) {
    RectTransform r;
    r.anchorMin = r.anchorMax = {0.5f, 1.0f};
    r.pivot = {0.5f, 1.0f};
    r.sizeDelta = SONG_BUTTON;
    root.setRect(r);
    auto& card = root.addComponent<Image>();
    card.sprite = loadSprite("UI/song_card");
    card.preserveAspect = false;
    card.raycastTarget = true;
    auto& button = root.addComponent<Button>();
    auto& source = root.addComponent<AudioSource>();
    auto& events = root.addComponent<SongEvents>();
    events.audioSource = source;
    Ref<SongEvents> self(events);
    button.onClick += [self] {
        if (SongEvents* e = self.get()) {
            e->OnClick();
        }
    };

    // The title's box spans x -150 to 110, between the paw (-200 to -156) and the score labels,
    // which start at 115.
    Text& title = label(root, "Title", "", {-20, 0}, 30, INK, {260, 60});
    title.align = TextAlign::Left;
    title.gameObject().addComponent<LocalizedText>();
    image(root, "Foot", "UI/icon_paw", {-178, 0}, {44, 44});
    // The lock (x 142 to 194) lies over the place of the two score labels (115 to 205), so a row
    // should show one or the other.
    image(root, "Lock", "UI/icon_lock", {168, 0}, {52, 52});
    label(root, "Label", "BEST", {160, 16}, 16, PINK, {90, 24});
    label(root, "HiScore", "0", {160, -10}, 28, INK, {90, 36});
}

}  // namespace

void buildSongPanel(GameObject& card) {
    GameObject& panelRoot = *card.parent();
    GameObject& content = *card.findChild("Content");

    // The view spans y 245 to -165 and the buttons below reach up to -171, so the list stops 6
    // pixels above them.
    GameObject& view = uiObject(content, "SongList", {0, 40}, {440, 410});
    GameObject& list = view.createChild("SongContent");
    RectTransform r;
    // With anchor and pivot at the top, a taller list grows downwards and its first row stays in
    // place.
    r.anchorMin = r.anchorMax = {0.5f, 1.0f};
    r.pivot = {0.5f, 1.0f};
    r.anchoredPosition = {0, -8};
    r.sizeDelta = {SONG_BUTTON.x, 40};
    list.setRect(r);
    auto& scroll = view.addComponent<ScrollRect>();
    scroll.content = list;

    auto& manager = panelRoot.addComponent<SongManager>();
    manager.content = list;
    manager.songTemplate = songButtonTemplate;
    Ref<SongManager> self(manager);

    // Select spans x -130 to 130, on the same row as the purchase (-208 to -8) and ad (8 to 208)
    // buttons, so it would overlap both if shown with them.
    Button& select = button(content, "SelectButton", "Select", {0, -215}, {260, 88});
    select.onClick += [self] {
        if (SongManager* m = self.get()) m->OnSelect();
    };
    Button& buy = button(content, "PurchaseButton", "", {-108, -215}, {200, 88});
    image(buy.gameObject(), "Coin", "UI/icon_coin", {-60, 4}, {46, 46});
    label(buy.gameObject(), "Price", "3000", {22, 4}, 34, CREAM, {120, 60});
    buy.onClick += [self] {
        if (SongManager* m = self.get()) m->RequestPurchase();
    };
    Button& ad = button(content, "AdButton", "", {108, -215}, {200, 88});
    image(ad.gameObject(), "Ad", "UI/icon_ad", {-58, 4}, {50, 50});
    label(ad.gameObject(), "Price", "(0/3)", {22, 4}, 32, CREAM, {120, 60});
    ad.onClick += [self] {
        if (SongManager* m = self.get()) m->OnViewAd();
    };
}

}  // namespace sc::scenes
