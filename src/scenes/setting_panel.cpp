#include "menu/cartoon_event.h"
#include "menu/setting_manager.h"
#include "online/player_name_field.h"
#include "scenes/menu_panels.h"
#include "scenes/widgets.h"

namespace sc::scenes {

namespace {

// A round switch with its icon and a caption under it.
Button& toggle(GameObject& parent, const char* name, const char* term, const char* sprite, float x,
               Ref<Image>& icon) {
    Image& face = image(parent, name, "UI/menu_button", {x, 140}, {120, 120});
    face.raycastTarget = true;
    Button& b = face.gameObject().addComponent<Button>();
    b.onClick += [] { HapticManager::StartButtonHaptic(); };
    icon = image(face.gameObject(), "Icon", sprite, {0, 4}, {80, 80});
    localized(parent, std::string(name) + "Label", term, {x, 58}, 26, INK, {140, 40});
    return b;
}

// A wide button with an icon at its left and a text that follows the language.
Button& wide(GameObject& parent, const char* name, const char* icon, const char* term, float y) {
    Button& b = button(parent, name, "", {0, y}, {340, 70});
    image(b.gameObject(), "Icon", icon, {-126, 3}, {50, 50});
    localized(b.gameObject(), "Label", term, {24, 3}, 30, CREAM, {240, 60});
    return b;
}

// The rows of wide buttons under the switches.
constexpr float ROW_TOP = -6.0f;
constexpr float ROW_STEP = 80.0f;
constexpr float row(int i) { return ROW_TOP - ROW_STEP * static_cast<float>(i); }

}  // namespace

// The settings panel's card: the three switches, then the language, contact,
// intro and audio offset buttons; the language buttons replace them while
// chosen.
void buildSettingPanel(GameObject& card) {
    if (GameObject* title = card.findChild("Title")) {
        auto* localized = title->getComponent<LocalizedText>();
        (localized ? *localized : title->addComponent<LocalizedText>()).term = "settings_title";
    }
    GameObject& content = *card.findChild("Content");
    auto& settings = card.addComponent<SettingManager>();
    Ref<SettingManager> self(settings);

    GameObject& defaults = uiObject(content, "DefaultButtons", {0, 0}, {440, 500});
    toggle(defaults, "HapticToggle", "settings_haptic", SettingManager::HAPTIC_ON, -140, settings.hapticIcon)
        .onClick += [self] {
        if (self) self->ToggleHaptic();
    };
    toggle(defaults, "MusicToggle", "settings_music", SettingManager::MUSIC_ON, 0, settings.musicIcon)
        .onClick += [self] {
        if (self) self->ToggleMusic();
    };
    toggle(defaults, "SfxToggle", "settings_sfx", SettingManager::SFX_ON, 140, settings.sfxIcon).onClick +=
        [self] {
            if (self) self->ToggleSfx();
        };
    // The player's name on the leaderboard, above the switches.
    GameObject& name = uiObject(defaults, "PlayerName", {0, 228}, {300, 44});
    auto& nameBack = name.addComponent<Image>();
    nameBack.color = Color::rgb(0xfffaf2);
    nameBack.raycastTarget = true;
    auto& nameInput = name.addComponent<InputField>();
    // As many characters as the profile keeps and the shared leaderboard takes.
    nameInput.characterLimit = 32;
    name.addComponent<PlayerNameField>().field = nameInput;
    wide(defaults, "LanguageButton", "UI/icon_language", "settings_language", row(0)).onClick += [self] {
        if (self) self->ShowLanguageButtons(true);
    };
    wide(defaults, "ContactButton", "UI/icon_contact", "settings_contact", row(1)).onClick += [self] {
        if (self) self->Contact();
    };
    // The intro cartoon again: its own component finds the cartoon by name.
    Button& intro = wide(defaults, "CartoonButton", "UI/icon_cartoon", "settings_cartoon", row(2));
    auto& events = intro.gameObject().addComponent<UIEvents>();
    Ref<UIEvents> ev(events);
    intro.onClick += [ev] {
        if (ev) ev->ShowCartoon();
    };

    // The audio offset's calibration; the menu wires it to its overlay.
    wide(defaults, "CalibrateButton", "UI/icon_timing", "settings_calibrate", row(3));

    GameObject& languages = uiObject(content, "LanguageButtons", {0, 0}, {440, 500});
    // Each language in its own words.
    struct Choice {
        const char* name;
        const char* language;
        const char* shown;
    };
    constexpr Choice kChoices[] = {{"EnglishButton", "English", "English"},
                                   {"KoreanButton", "Korean", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4"}};
    float y = 120;
    for (const Choice& c : kChoices) {
        Button& b = button(languages, c.name, c.shown, {0, y}, {300, 88});
        b.onClick += [language = std::string(c.language), self] {
            SettingManager::SelectLanguage(language);
            if (self) self->ShowLanguageButtons(false);
        };
        y -= 110;
    }
    wide(languages, "BackButton", "UI/icon_close", "settings_back", -200).onClick += [self] {
        if (self) self->ShowLanguageButtons(false);
    };
    settings.DefaultButtons = defaults;
    settings.LanguageButtons = languages;
    languages.setActive(false);
}

}  // namespace sc::scenes
