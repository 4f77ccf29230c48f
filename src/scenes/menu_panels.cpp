/*
 * Builds the menu's bottom bar, the frame shared by the panels, and the content of the store
 * panel. One table drives the bar and also supplies the translation terms of the panel titles. A
 * bar button does not touch a panel: it sets the open panel in Master, and the Panel component on
 * each frame follows that value. The frame builder returns the card rather than the root, so
 * content builders add to the card's "Content" child and go through the parent when they need the
 * root.
 */
#include "scenes/menu_panels.h"

#include <array>

#include "menu/panel.h"
#include "menu/store_manager.h"
#include "scenes/widgets.h"

namespace sc::scenes {

namespace {

// `text` is more than a caption: titleTerm compares it with the title given to menuPanel, so the
// two must stay equal for the heading to be translated.
struct BarButton {
    const char* name;
    Master::Panel panel;
    const char* icon;
    const char* text;
    const char* term;  // the text in the player's language
};

// The order here is the order on the bar from left to right.
constexpr std::array<BarButton, 5> kBar{{
    {"MusicButton", Master::Panel::Music, "UI/icon_music", "Songs", "menu_songs"},
    {"CharacterButton", Master::Panel::Character, "UI/icon_cat", "Cats", "menu_cats"},
    {"StoreButton", Master::Panel::Store, "UI/icon_store", "Store", "menu_store"},
    {"SettingButton", Master::Panel::Setting, "UI/icon_settings", "Settings", "menu_settings"},
    {"RankingButton", Master::Panel::Ranking, "UI/icon_ranking", "Ranking", "menu_ranking"},
}};

// The panel titles' terms, by the English title.
const char* titleTerm(const std::string& title) {
    // "Cats" gives "menu_cats", for example. A title that is not in the table gives null, and its
    // heading then keeps the plain text.
    for (const BarButton& b : kBar) {
        if (title == b.text) {
            return b.term;
        }
    }
    return nullptr;
}

// Keeps a label in the player's language, redrawn when the language changes.
void localize(Text& text, const char* term) { text.gameObject().addComponent<LocalizedText>().term = term; }

constexpr float BAR_BUTTON_SIZE = 96.0f;
// Leaves 8 pixels between buttons; all five take 4 * 104 + 96 = 512 of the bar's 540.
constexpr float BAR_SPACING = 104.0f;

}  // namespace

GameObject& buildButtonBar(GameObject& canvas) {
    GameObject& bar = uiObject(canvas, "Buttons", {0, -428}, {540, 110});
    for (std::size_t i = 0; i < kBar.size(); ++i) {
        const BarButton& b = kBar[i];
        // 2 is the middle index of five entries, so x runs from -208 through 0 to 208. Another
        // number of entries needs another middle.
        const float x = (static_cast<float>(i) - 2.0f) * BAR_SPACING;
        Image& face = image(bar, b.name, "UI/menu_button", {x, 0}, {BAR_BUTTON_SIZE, BAR_BUTTON_SIZE});
        face.raycastTarget = true;
        // Captures the panel value itself, so the handler does not depend on the loop's reference.
        face.gameObject().addComponent<Button>().onClick +=
            [panel = b.panel] { Master::setOpenedPanel(Master::memberName(panel)); };
        image(face.gameObject(), "Icon", b.icon, {0, 10}, {60, 60});
        localize(label(face.gameObject(), "Label", b.text, {0, -31}, 16, INK, {BAR_BUTTON_SIZE, 26}), b.term);
    }
    return bar;
}

// `which` ties the frame to one value of Master's open panel. The root holds the shade and the
// Panel; the visible card is its child.
GameObject& menuPanel(GameObject& canvas, const std::string& name, const std::string& title,
                      Master::Panel which) {
    GameObject& root = uiObject(canvas, name, {0, 0}, {2000, 2000});
    auto& shade = root.addComponent<Image>();
    shade.color = {0.2f, 0.12f, 0.1f, 0.45f};
    shade.raycastTarget = true;  // nothing under the panel takes the pointer
    auto& panel = root.addComponent<Panel>();
    // Set before the binding below, so that the panel already knows which one it is when it is
    // bound.
    panel.panelName = which;
    // Built shown, so that its creation runs at once and hides it; bound here
    // as well, so that it follows the open panel even if it is ever built
    // hidden.
    panel.BindUIControl();

    Image& card = image(root, "PanelUI", "UI/panel", {0, PANEL_Y}, {PANEL_WIDTH, PANEL_HEIGHT});
    card.preserveAspect = false;
    card.raycastTarget = true;
    Text& heading = label(card.gameObject(), "Title", title, {0, PANEL_HEIGHT / 2 - 92}, 44, INK, {360, 60});
    if (const char* term = titleTerm(title)) {
        localize(heading, term);
    }
    // Comes to 198, 258: in the card's top right corner, level with the heading.
    Image& close = image(card.gameObject(), "CloseButton", "UI/icon_close",
                         {PANEL_WIDTH / 2 - 52, PANEL_HEIGHT / 2 - 92}, {64, 64});
    close.raycastTarget = true;
    Ref<Panel> self(panel);
    close.gameObject().addComponent<Button>().onClick += [self] {
        if (Panel* p = self.get()) {
            p->ClosePanel();
        }
    };
    // An area of 440 by 500 that reaches from -290 up to 210, which keeps it clear of the heading,
    // whose lower edge is at 228.
    uiObject(card.gameObject(), "Content", {0, -40}, {PANEL_WIDTH - 60, PANEL_HEIGHT - 200});
    return card.gameObject();
}

// Needs the "Content" child that menuPanel creates. The coin button calls a static function, so no
// manager object is added here.
void buildStorePanel(GameObject& card) {
    GameObject& content = *card.findChild("Content");
    Text& hint = label(content, "Hint", "Watch a short advert and the cats give you 1000 coins.", {0, 120},
                       30, INK, {400, 140});
    hint.wrap = true;
    localize(hint, "store_hint");
    Image& coins = image(content, "Coins", "UI/icon_coin", {0, -10}, {110, 110});
    coins.preserveAspect = true;
    Button& watch = button(content, StoreManager::COIN_REWARD, "", {0, -150}, {300, 92});
    image(watch.gameObject(), "Ad", "UI/icon_ad", {-96, 4}, {54, 54});
    label(watch.gameObject(), "Label", "+1000", {28, 4}, 40, BUTTON_INK, {180, 80});
    watch.onClick += [] { StoreManager::OnGatherCoin(); };
}

}  // namespace sc::scenes
