// The menu's full-screen overlays: the age gate and the intro cartoon.

#include "menu/age_manager.h"
#include "menu/cartoon_event.h"
#include "scenes/menu_panels.h"
#include "scenes/widgets.h"

namespace sc::scenes {

namespace {

// Builds one column of the date row: a heading at y 64 and its box at y 10, both centred on `x`
// and equally wide. The Dropdown sits on the box itself, which therefore has to take the pointer.
Dropdown& dropdown(GameObject& parent, const std::string& name, const char* term, float x, float width) {
    localized(parent, name + "Label", term, {x, 64}, 26, INK, {width, 40});
    Image& box = image(parent, name, "UI/song_card", {x, 10}, {width, 64});
    box.preserveAspect = false;
    box.raycastTarget = true;
    auto& list = box.gameObject().addComponent<Dropdown>();
    list.visibleRows = 8;
    list.placeholder = "\xE2\x80\x94";  // an em dash: no date chosen yet
    return list;
}

}  // namespace

// Builds the gate and its three date lists, then hands the lists and the OK button to the
// AgeManager on the gate's root. Unlike the cartoon, the gate is returned still active.
GameObject& buildAgeGate(GameObject& overlay) {
    GameObject& gate = uiObject(overlay, "AgeGate", {0, 0}, {2000, 2000});
    auto& shade = gate.addComponent<Image>();
    shade.color = {0.2f, 0.12f, 0.1f, 0.55f};
    shade.raycastTarget = true;  // the game waits for the answer
    Image& card = image(gate, "Card", "UI/panel", {0, 40}, {500, 520});
    card.preserveAspect = false;
    GameObject& c = card.gameObject();
    localized(c, "Title", "age_title", {0, 190}, 40, INK, {440, 60});
    Text& why = localized(c, "Why", "age_note", {0, 120}, 24, 0x8a5f55, {420, 70});
    why.wrap = true;
    why.bold = false;

    auto& age = gate.addComponent<AgeManager>();
    GameObject& lists = uiObject(c, "Lists", {0, 0}, {440, 140});
    // The columns fit the 440 wide holder: the year spans -205 to -35, the month -8 to 112 and the
    // day 120 to 220.
    age.ddBirthYear = dropdown(lists, "Year", "age_year", -120, 170);
    age.ddBirthMonth = dropdown(lists, "Month", "age_month", 52, 120);
    age.ddBirthDay = dropdown(lists, "Day", "age_day", 170, 100);

    Button& ok = button(c, "AgeOkButton", "", {0, -150}, {240, 88});
    localized(ok.gameObject(), "Label", "age_ok", {0, 4}, 38, BUTTON_INK, {220, 80});
    age.okButton = ok;
    Ref<AgeManager> self(age);
    // The choice is read only on OK, through a reference tested at that moment.
    ok.onClick += [self] {
        if (self) self->SaveAge();
    };
    return gate;
}

// Builds the cartoon on its first page and returns it hidden; whoever shows it needs only to
// activate the root.
GameObject& buildCartoon(GameObject& overlay) {
    GameObject& root = uiObject(overlay, CartoonEvent::OBJECT_NAME, {0, 0}, {2000, 2000});
    auto& back = root.addComponent<Image>();
    back.color = Color::rgb(0xfff4e2);
    // Needed for the page turn as well: the Button added below sits on this same object and gets
    // its taps through this image.
    back.raycastTarget = true;
    Image& picture = image(root, "Image", "Cartoon/cartoon1", {0, 0}, {540, 960});
    picture.preserveAspect = false;
    Text& caption = localized(root, "Caption", "cartoon_1", {0, -360}, 34, INK, {470, 130});
    caption.wrap = true;
    Text& hint = localized(root, "Hint", "cartoon_tap", {0, -440}, 22, 0x8a5f55, {300, 36});
    hint.bold = false;
    auto& page = root.addComponent<CartoonEvent>();
    Ref<CartoonEvent> self(page);
    // The whole picture turns the page.
    root.addComponent<Button>().onClick += [self] {
        if (self) self->NextPage();
    };
    // Where the player is, and the way out, from the first page on.
    Text& count = label(root, CartoonEvent::PAGE_COUNT, "1 / 14", {-190, 440}, 26, INK, {140, 44});
    count.bold = false;
    // A button of its own above the page, with a handler separate from the one that turns the
    // page.
    termButton(root, "SkipButton", "cartoon_skip", {190, 440}, {140, 60}).onClick += [self] {
        if (self) self->Skip();
    };
    // The call above passes no font size, so the label is looked up afterwards and set to 28 to
    // suit a button only 140 by 60.
    if (GameObject* l = root.findDescendant("SkipButton")) {
        if (GameObject* text = l->findChild("Label")) text->getComponent<Text>()->fontSize = 28;
    }
    root.setActive(false);
    return root;
}

}  // namespace sc::scenes
