/*
 * Flips the saved switches for haptics, music and sound effects and keeps their icons in step. No
 * switch is remembered here: start draws the icons from the saved game, and each toggle loads it,
 * inverts one flag, saves it and redraws one icon. Language and review requests are handed on to
 * other classes.
 */
#include "menu/setting_manager.h"

#include "online/rating_manager.h"
#include "platform/haptics.h"
#include "platform/localization.h"
#include "platform/log.h"
#include "save/data_manager.h"

namespace sc {

// An unset icon is skipped silently, while a sprite that fails to load is logged and leaves the
// old picture standing.
void SettingManager::show(const Ref<Image>& icon, bool on, const char* onSprite, const char* offSprite) {
    Image* image = icon.get();
    if (!image) {
        return;
    }
    auto sprite = Sprite::load(on ? onSprite : offSprite);
    if (!sprite) {
        Log::error("settings: {}", sprite.error());
        return;
    }
    image->sprite = std::move(sprite).value();
}

void SettingManager::start() {
    const DataManager::Switches on = DataManager::switches();
    show(hapticIcon, on.haptics, HAPTIC_ON, HAPTIC_OFF);
    show(musicIcon, on.music, MUSIC_ON, MUSIC_OFF);
    show(sfxIcon, on.sfx, SFX_ON, SFX_OFF);
}

void SettingManager::ToggleHaptic() {
    DataManager* dm = DataManager::Instance();
    if (!dm) {
        Log::error("settings: no data manager");
        return;
    }
    // The whole record is written back, so it is loaded afresh; an older copy would undo whatever
    // was saved since, coins included.
    SaveData data = dm->Load();
    data.isHapticAvailable = !data.isHapticAvailable;
    dm->Save(data);
    show(hapticIcon, data.isHapticAvailable, HAPTIC_ON, HAPTIC_OFF);
    // Only switching on gives a buzz, as a sample of what was chosen.
    if (data.isHapticAvailable) {
        Haptics::playConstant(0.5f, 0.0f, 0.3f);
    }
}

void SettingManager::ToggleMusic() {
    DataManager* dm = DataManager::Instance();
    if (!dm) {
        Log::error("settings: no data manager");
        return;
    }
    SaveData data = dm->Load();
    data.isMusicAvailable = !data.isMusicAvailable;
    dm->Save(data);
    show(musicIcon, data.isMusicAvailable, MUSIC_ON, MUSIC_OFF);
}

void SettingManager::ToggleSfx() {
    DataManager* dm = DataManager::Instance();
    if (!dm) {
        Log::error("settings: no data manager");
        return;
    }
    SaveData data = dm->Load();
    data.isSoundAvailable = !data.isSoundAvailable;
    dm->Save(data);
    show(sfxIcon, data.isSoundAvailable, SFX_ON, SFX_OFF);
}

// The two groups swap places: true shows the languages and hides the default buttons, false does
// the reverse.
void SettingManager::ShowLanguageButtons(bool value) {
    if (GameObject* l = LanguageButtons.get()) {
        l->setActive(value);
    }
    if (GameObject* d = DefaultButtons.get()) {
        d->setActive(!value);
    }
}

void SettingManager::SelectLanguage(const std::string& language) { Localization::setLanguage(language); }

void SettingManager::Contact() {
    if (RatingManager* rating = RatingManager::Instance()) {
        rating->RequestReview();
        return;
    }
    Log::error("settings: no rating dialog to ask the store's review flow through");
}

// The switch is read at each press, so a toggle counts from the next press.
void HapticManager::StartButtonHaptic() {
    if (DataManager::switches().haptics) {
        Haptics::playEmphasis(0.5f, 0.0f);
    }
}

}  // namespace sc
