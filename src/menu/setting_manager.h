#pragma once
// The settings panel: the haptics, music and sound-effect switches, the
// language buttons and the contact button. Each switch is kept in the saved
// game, and the rest of the game reads it from there
// (DataManager::switches()).

#include <string>

#include "platform/object.h"
#include "platform/ui.h"

namespace sc {

class SettingManager : public Component {
public:
    // Sprites of the icons, by path.
    static constexpr const char* HAPTIC_ON = "UI/HapticOn";
    static constexpr const char* HAPTIC_OFF = "UI/HapticOff";
    static constexpr const char* MUSIC_ON = "UI/MusicOn";
    static constexpr const char* MUSIC_OFF = "UI/MusicOff";
    static constexpr const char* SFX_ON = "UI/SfxOn";
    static constexpr const char* SFX_OFF = "UI/SfxOff";

    // Set in the scene.
    Ref<Image> hapticIcon;
    Ref<Image> musicIcon;
    Ref<Image> sfxIcon;
    Ref<GameObject> DefaultButtons;
    Ref<GameObject> LanguageButtons;

    // Bound to the panel's buttons.
    void ToggleHaptic();
    void ToggleMusic();
    void ToggleSfx();
    void ShowLanguageButtons(bool value);
    // Opens the store's review flow through the rating dialog.
    void Contact();
    // A language button: the localisation switches at once and keeps it.
    static void SelectLanguage(const std::string& language);

protected:
    // Each icon from its flag.
    void start() override;

private:
    static void show(const Ref<Image>& icon, bool on, const char* onSprite, const char* offSprite);
};

// Short vibrations on button presses, when haptics are on.
class HapticManager : public Component {
public:
    static void StartButtonHaptic();
};

}  // namespace sc
